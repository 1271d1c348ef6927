#pragma once
// The motor backend: drives the board's stepper driver ("/dev/motor") and
// keeps the position in steps in the ptz section. Every manual move ends with
// the position-save callback; tracking moves update the position unsaved.
// Every operation returns -1 when the device is not open.
#include "ptz_handle.h"

int ptz_gpio_init(SystemPtzParam *info, PtzParamSaveCallback save);
int ptz_gpio_uninit();
// Steps (below 1: the configured each-step), clamped to the travel.
int ptz_gpio_turn_left(int steps);
int ptz_gpio_turn_right(int steps);
int ptz_gpio_turn_up(int steps);
int ptz_gpio_turn_down(int steps);
// To the ends of travel.
int ptz_gpio_keep_turn_left();
int ptz_gpio_keep_turn_right();
int ptz_gpio_keep_turn_up();
int ptz_gpio_keep_turn_down();
// Homes the motor and returns to the stored position; -1 without moving when
// the last run ended abnormally ("/mnt/log/exit_flag", which it removes).
int ptz_gpio_self_check();
// Sweeps until ptz_gpio_keep_stop (run on a thread of their own).
int ptz_gpio_horizontal_scan();
int ptz_gpio_vertical_scan();
// Calibration run ending at the centre of travel.
int ptz_gpio_reset();
// To the absolute position (h, v), clamped to the travel.
int ptz_gpio_set_prest(int h, int v);
int ptz_gpio_set_move_track(int track_mode, int dx, int dy, int tracking, int capture_lost);
// The motor's busy status into *status.
int ptz_gpio_get_move_track(int *status);
int ptz_gpio_keep_stop();
// Polls the motor every 50 ms until it stands; -1 when the device goes or the
// motor does not stand within the wait limit.
int ptz_gpio_turn_state_wait();

// Scan threads still running (they end on their own after a stop).
int ptz_gpio_scans_running();
