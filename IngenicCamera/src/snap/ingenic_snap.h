#pragma once
// JPEG snapshots of the sub stream: encoder channel 2, registered in the sub
// stream's encoder group 1 after its OSD, so a picture shows the time text and
// the logo. Its size comes from snap_info, its frame rate from the sub stream.
// The snapshot mutex serialises snapshots from any thread.
#include <imp/imp_encoder.h>

#include "camera_param.h"

inline constexpr int INGENIC_SNAP_CHANNEL = 2;
inline constexpr int INGENIC_SNAP_GROUP = 1;

// Keeps param (which must outlive the layer) and creates the JPEG channel.
// 1 / 0.
int Ingenic_Snap_Init(camera_param *param);
// Destroys the channel. 1 / 0.
int ingenic_snap_uninit();
// Encoder reception of the channel on / off. 1 / 0.
int ingenic_snap_start();
int ingenic_snap_stop();
// One picture into the file at path (a camera path; NULL or "": snap_info's
// default path), made with mode 0644. 0, or -1 when the channel cannot be
// started or stopped; a picture that cannot be written or never comes is
// logged only.
int ingenic_snap_once(const char *path);
// One picture into buf (size bytes): bytes copied, 0 when no picture came,
// -1 for no buffer, a buffer too small or a channel that cannot be started or
// stopped.
int ingenic_snap_to_buf(void *buf, int size);

// The sub stream's encoder group is about to be destroyed / was made again
// (its channel rebuilt): the JPEG channel leaves the group with its old frame
// rate and comes back with the new one, receiving as before. 1 / 0.
int ingenic_snap_channel_detach();
int ingenic_snap_channel_attach();

// The JPEG channel's encoder: SetDefaultParam for a fixed-QP JPEG picture of
// width x height at fps_num / fps_den, then created and registered in group.
// 1, 0 on a failed creation or registration, -1 when the defaults cannot be
// set.
int ingenic_venc_Create(int group, int chn, int width, int height, int fps_num, int fps_den);
// DestroyChn, then UnRegisterChn. 1 / 0.
int ingenic_venc_Destroy(int chn);
