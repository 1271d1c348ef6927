#pragma once
// Firmware upgrade over the recorder link. The recorder announces the image
// (START, message code 9), sends it in numbered blocks (packets of type
// PKG_TYPE_UPGRADE_DATA whose head sequence is the block number, counted from
// 1) and ends with the image's MD5 (END, code 9 again). The camera asks for
// the blocks that never arrived, then stages the image through the system
// module and restarts; any failure at the end is reported and reboots.
#include <cstdint>

// The largest image the camera takes (3 MiB).
inline constexpr int NVR_UPGRADE_FILE_MAX = 3145728;
// At most this many missing blocks are asked for again.
inline constexpr int NVR_UPGRADE_LOST_MAX = 300;

// Handler of message code 9 in the dispatcher's table: START or END of a
// transfer. 1 with the START's answer (code 10) built in reply, 0 after an
// END (its reports are queued by the END step), -1 for a body that does not
// decode.
int NVR_cmd_upgrade_handle(const uint8_t *body, int body_len, uint8_t *reply, int code);

// The START step: 0, -1, or the system module's error.
int NVR_Upgrade_Init(int packet_len, int file_size);
// Stores one block of the file (number counted from 1). 0 stored, -1 dropped.
int NVR_Upgrade_Data_Put(const void *data, int len, uint32_t number);
// The END step: asks for missing blocks, or writes, checks and applies the
// image. 0, or -1 on a failure (reported, then the camera reboots).
int NVR_Upgrade_Start(const char *version, const char *md5);
// Non-zero while an upgrade is in progress.
int NVR_Upgrade_Status_Get();

// Build and queue the camera's two upgrade reports. 0, or -1 when the message
// cannot be built or queued.
int NVR_cmd_upgrade_result_report(int code);
int NVR_cmd_upgrade_lostpkt_report(int count, const uint32_t *numbers);

// Forgets any transfer, as a fresh process starts: the file is closed, the
// buffer and the lost map freed, nothing in progress.
void NVR_Upgrade_Reset();
