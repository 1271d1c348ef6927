#pragma once
// The APP command bus: the application core's own commands (main system,
// recorder link, app.json), dispatched like the SDK bus.
#include "sdk_cmd_types.h"

// Rows of the APP table: codes 0 to 8190.
inline constexpr int APP_CMD_TABLE_ROWS = 8191;

inline constexpr int APP_CMD_MAIN_INIT = 0xE00;
inline constexpr int APP_CMD_MAIN_UNINIT = 0xE01;
inline constexpr int APP_CMD_MAIN_START = 0xE02;
inline constexpr int APP_CMD_MAIN_STOP = 0xE03;
inline constexpr int APP_CMD_MAIN_PARAM_INIT = 0xE04;    // argument app_start_param *
inline constexpr int APP_CMD_MAIN_PARAM_REMOVE = 0xE05;
inline constexpr int APP_CMD_MAIN_RESERVED = 0xE06;
inline constexpr int APP_CMD_MAIN_SYSTEM_LED_SET = 0xE08;  // argument main_led_param *
inline constexpr int APP_CMD_MAIN_SYSTEM_LED_GET = 0xE09;  // argument main_led_param * (out)
// Argument: pointer to a word holding a main_btn_callback.
inline constexpr int APP_CMD_MAIN_SYSTEM_BTN_CALLBACK_REGISTER = 0xE0B;

// Writes {code, handler, enabled} into row [code]. 0; -1 (nothing written)
// for a code outside 0 .. APP_CMD_TABLE_ROWS - 1.
int app_cmd_register(int code, sdk_cmd_handler handler, int enabled);
// Calls the handler of code and returns its result. An unknown or disabled
// code prints "app_cmd_impl unknow cmd:%d\n" on standard output and returns -1.
int app_cmd_impl(int code, void *argument);
