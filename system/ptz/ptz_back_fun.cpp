// The backend in use: the motor driver's.
#include "ptz_back_fun.h"

#include "ptz_gpio.h"

namespace {

// Slots are filled by position, and many share a signature, so two swapped entries still compile.
// The nullptr holds the unused slot and keeps the later entries in place.
PtzBackFun s_motor_back_fun = {
    ptz_gpio_init,
    ptz_gpio_uninit,
    ptz_gpio_turn_left,
    ptz_gpio_turn_right,
    ptz_gpio_turn_up,
    ptz_gpio_turn_down,
    ptz_gpio_self_check,
    nullptr,
    ptz_gpio_keep_turn_left,
    ptz_gpio_keep_turn_right,
    ptz_gpio_keep_turn_up,
    ptz_gpio_keep_turn_down,
    ptz_gpio_horizontal_scan,
    ptz_gpio_vertical_scan,
    ptz_gpio_reset,
    ptz_gpio_set_prest,
    ptz_gpio_set_move_track,
    ptz_gpio_get_move_track,
    ptz_gpio_keep_stop,
};

}  // namespace

PtzBackFun *g_pptz_back_fun = &s_motor_back_fun;
