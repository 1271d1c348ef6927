#pragma once
// The SDK command bus: the modules (camera, system, network, alarm, facture)
// reach each other only through numbered commands sent here. Each module
// registers its rows with its own register function at start-up; every row
// names the module's single dispatch function. A command is an ordinary
// synchronous call on the caller's thread.
//
// Each module numbers its own operations from its base + 4 and keeps those
// codes in its own header; the bases and the life-cycle codes are here.
#include "sdk_cmd_types.h"

// Rows of the SDK table: codes 0x000 to 0x4FE.
inline constexpr int SDK_CMD_TABLE_ROWS = 1279;

// Module bases.
inline constexpr int SDK_CMD_CAMERA_BASE = 0x000;
inline constexpr int SDK_CMD_SYSTEM_BASE = 0x100;
inline constexpr int SDK_CMD_NETWORK_BASE = 0x200;
inline constexpr int SDK_CMD_ALARM_BASE = 0x400;
inline constexpr int SDK_CMD_FACTURE_BASE = 0x480;

// Life-cycle sub-codes, the same from every base.
inline constexpr int SDK_CMD_SUB_INIT = 0;
inline constexpr int SDK_CMD_SUB_UNINIT = 1;
inline constexpr int SDK_CMD_SUB_START = 2;
inline constexpr int SDK_CMD_SUB_STOP = 3;
// A module's further operations start here (base + 4).
inline constexpr int SDK_CMD_SUB_FIRST_OP = 4;

inline constexpr int SDK_CMD_CAMERA_INIT = SDK_CMD_CAMERA_BASE + SDK_CMD_SUB_INIT;
inline constexpr int SDK_CMD_CAMERA_UNINIT = SDK_CMD_CAMERA_BASE + SDK_CMD_SUB_UNINIT;
inline constexpr int SDK_CMD_CAMERA_START = SDK_CMD_CAMERA_BASE + SDK_CMD_SUB_START;
inline constexpr int SDK_CMD_CAMERA_STOP = SDK_CMD_CAMERA_BASE + SDK_CMD_SUB_STOP;

inline constexpr int SDK_CMD_SYSTEM_INIT = SDK_CMD_SYSTEM_BASE + SDK_CMD_SUB_INIT;
inline constexpr int SDK_CMD_SYSTEM_UNINIT = SDK_CMD_SYSTEM_BASE + SDK_CMD_SUB_UNINIT;
inline constexpr int SDK_CMD_SYSTEM_START = SDK_CMD_SYSTEM_BASE + SDK_CMD_SUB_START;
inline constexpr int SDK_CMD_SYSTEM_STOP = SDK_CMD_SYSTEM_BASE + SDK_CMD_SUB_STOP;

inline constexpr int SDK_CMD_NETWORK_INIT = SDK_CMD_NETWORK_BASE + SDK_CMD_SUB_INIT;
inline constexpr int SDK_CMD_NETWORK_UNINIT = SDK_CMD_NETWORK_BASE + SDK_CMD_SUB_UNINIT;
inline constexpr int SDK_CMD_NETWORK_START = SDK_CMD_NETWORK_BASE + SDK_CMD_SUB_START;
inline constexpr int SDK_CMD_NETWORK_STOP = SDK_CMD_NETWORK_BASE + SDK_CMD_SUB_STOP;

inline constexpr int SDK_CMD_ALARM_INIT = SDK_CMD_ALARM_BASE + SDK_CMD_SUB_INIT;
inline constexpr int SDK_CMD_ALARM_UNINIT = SDK_CMD_ALARM_BASE + SDK_CMD_SUB_UNINIT;
inline constexpr int SDK_CMD_ALARM_START = SDK_CMD_ALARM_BASE + SDK_CMD_SUB_START;
inline constexpr int SDK_CMD_ALARM_STOP = SDK_CMD_ALARM_BASE + SDK_CMD_SUB_STOP;

inline constexpr int SDK_CMD_FACTURE_INIT = SDK_CMD_FACTURE_BASE + SDK_CMD_SUB_INIT;
inline constexpr int SDK_CMD_FACTURE_UNINIT = SDK_CMD_FACTURE_BASE + SDK_CMD_SUB_UNINIT;
inline constexpr int SDK_CMD_FACTURE_START = SDK_CMD_FACTURE_BASE + SDK_CMD_SUB_START;
inline constexpr int SDK_CMD_FACTURE_STOP = SDK_CMD_FACTURE_BASE + SDK_CMD_SUB_STOP;

// Writes {code, handler, enabled} into row [code], replacing what was there.
// 0; -1 (nothing written) for a code outside 0 .. SDK_CMD_TABLE_ROWS - 1.
int sdk_cmd_register(int code, sdk_cmd_handler handler, int enabled);
// Clears the handler and the enabled flag of row [code]. 0; -1 out of range.
int sdk_cmd_unregister(int code);
// Calls the handler of code with argument and returns its result unchanged.
// An unknown, unregistered or disabled code (or one outside the table) logs
// "####sdk_cmd_impl unknow cmd:0x%x" at level ERROR and returns -1.
int SDK_Cmd_Impl(int code, void *argument);
