#pragma once
// The system module's commands on the SDK command bus (base 0x100) and the
// records they carry that are not sections of `SystemParam`.
#include <cstdint>

#include "sdk_button.h"
#include "sdk_cmd.h"
#include "utils_log.h"
#include "system_param_types.h"

inline constexpr int SDK_CMD_SYSTEM_DEVICE_PARAM_SET = 0x104;
inline constexpr int SDK_CMD_SYSTEM_DEVICE_PARAM_GET = 0x105;
inline constexpr int SDK_CMD_SYSTEM_ABILITY_PARAM_GET = 0x106;
inline constexpr int SDK_CMD_SYSTEM_IRCUT_PARAM_GET = 0x107;
inline constexpr int SDK_CMD_SYSTEM_IRCUT_PARAM_SET = 0x108;
// 0x109: SDK_CMD_SYSTEM_BTN_CALLBACK_REGISTER, in sdk_button.h (the main system sends it).
inline constexpr int SDK_CMD_SYSTEM_UPGRADE_INIT = 0x10A;
inline constexpr int SDK_CMD_SYSTEM_UPGRADE_START = 0x10B;
inline constexpr int SDK_CMD_SYSTEM_NTP_CONF_GET = 0x10C;
inline constexpr int SDK_CMD_SYSTEM_NTP_CONF_SET = 0x10D;
inline constexpr int SDK_CMD_SYSTEM_NTP_SYNC_IMMEDIATELY = 0x10E;
inline constexpr int SDK_CMD_SYSTEM_NTP_SYNC_CHECK = 0x10F;
inline constexpr int SDK_CMD_SYSTEM_TIME_SET = 0x110;
inline constexpr int SDK_CMD_SYSTEM_PTZ_TURN_CMD = 0x111;
inline constexpr int SDK_CMD_SYSTEM_PTZ_TURN_STATUS = 0x112;
inline constexpr int SDK_CMD_SYSTEM_PTZ_CONF_GET = 0x113;
inline constexpr int SDK_CMD_SYSTEM_PTZ_CONF_SET = 0x114;
inline constexpr int SDK_CMD_SYSTEM_PTZ_PLACE_GET = 0x115;
inline constexpr int SDK_CMD_SYSTEM_TFCARD_DO_FORMAT = 0x116;
inline constexpr int SDK_CMD_SYSTEM_TFCARD_MOUNT_STATE_GET = 0x117;
inline constexpr int SDK_CMD_RECORD_STORAGE_INFO_GET = 0x118;
inline constexpr int SDK_CMD_SYSTEM_TFCARD_SELF_CHECK = 0x119;
inline constexpr int SDK_CMD_SYSTEM_CURRENT_TEMPERATURE_GET = 0x11A;
inline constexpr int SDK_CMD_SYSTEM_COLOR_NIGHT_STATE_GET = 0x11B;
inline constexpr int SDK_CMD_SYSTEM_IRCUT_STATE_GET = 0x11C;
inline constexpr int SDK_CMD_SYSTEM_PARAM_TYPE12_GET = 0x11D;
inline constexpr int SDK_CMD_SYSTEM_CPU_INFO_GET = 0x11E;
inline constexpr int SDK_CMD_SYSTEM_MEMORY_INFO_GET = 0x11F;
inline constexpr int SDK_CMD_SYSTEM_PTZ_SELF_CHECK_STATUS_GET = 0x120;
inline constexpr int SDK_CMD_SYSTEM_LOG_PARAM_GET = 0x121;
inline constexpr int SDK_CMD_SYSTEM_LOG_PARAM_SET = 0x122;
inline constexpr int SDK_CMD_SYSTEM_PARAM_TYPE11_GET = 0x123;
inline constexpr int SDK_CMD_SYSTEM_PARAM_TYPE10_SET = 0x124;
inline constexpr int SDK_CMD_SYSTEM_REBOOT = 0x125;
inline constexpr int SDK_CMD_SYSTEM_RESET = 0x126;

// First and last code of the module; every code in between is registered.
inline constexpr int SDK_CMD_SYSTEM_FIRST = SDK_CMD_SYSTEM_INIT;
inline constexpr int SDK_CMD_SYSTEM_LAST = SDK_CMD_SYSTEM_RESET;

// Argument of SDK_CMD_SYSTEM_PTZ_PLACE_GET: taken from the ptz section.
struct SystemPtzPlace {
  int32_t h_cur_pos;
  int32_t v_cur_pos;
  int32_t h_total_step;
  int32_t v_total_step;
  int32_t h_center_step;
  int32_t v_center_step;
};
static_assert(sizeof(SystemPtzPlace) == 24);

// Argument of SDK_CMD_RECORD_STORAGE_INFO_GET, in MB.
struct SystemStorageInfo {
  uint64_t total;
  uint64_t used;  // total - free
  uint64_t free;
};
static_assert(sizeof(SystemStorageInfo) == 24);

// Argument of SDK_CMD_SYSTEM_LOG_PARAM_GET / _SET. On the camera's 32-bit build
// it is 20 bytes; it never leaves the process, so the host keeps its own pointer
// size.
struct SystemLogConf {
  int32_t plevel;    // console level
  int32_t wlevel;    // file level
  int32_t max_size;  // bytes
  log_upload_callback callback;
  int32_t force;     // 1 with a callback: upload the current log at once
};
static_assert(sizeof(SystemLogConf) == (sizeof(void *) == 4 ? 20 : 32));
