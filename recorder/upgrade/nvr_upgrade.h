#pragma once
// Firmware upgrade over the recorder link: the entry points the data path and
// the transport call.
#include <cstdint>

// Non-zero while an upgrade is in progress.
int NVR_Upgrade_Status_Get();
// Stores one block of the upgrade file (block number counted from 1).
int NVR_Upgrade_Data_Put(const void *data, int len, uint32_t block);
