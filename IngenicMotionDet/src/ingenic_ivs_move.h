#pragma once
// The motion-detection kit on one analysis channel: create and destroy its
// group, start and stop the kit, take and give back its results. Each call
// returns 1 on success and 0 on failure (reported on the SDK's log).
#include <imp/imp_ivs_move.h>

// What the detection keeps of a started kit: its interface and the parameter
// record it was made from.
struct ingenic_ivs_move_block {
  IMPIVSInterface *interface;
  IVSMoveParam param;
};

int ingenic_IVS_Move_Init(int group);
int ingenic_IVS_Move_Exit(int group);
// Makes the kit from block->param (interface kept in the block; -1 when the
// kit refuses the record), creates channel chn over it, registers it to group
// grp and starts its pictures.
int ingenic_IVS_Move_Start(int chn, int grp, ingenic_ivs_move_block *block);
// Stops the pictures, waits a second for the last one, unregisters and
// destroys channel chn and the kit.
int ingenic_IVS_Move_Stop(int chn, IMPIVSInterface *interface);
// Waits (without a time-out) for the next result of channel chn.
int ingenic_IVS_Move_GetResult(int chn, IVSMoveResult **result);
int ingenic_IVS_Move_ReleaseResult(int chn, IVSMoveResult *result);
