#pragma once
// The records behind app.json: the capability set, the recorder-link
// parameters and the LED part (the LED part is not among the file's keys).
#include <cstddef>
#include <cstdint>

#include "capset.h"

// One resolution gear of the recorder's video image setting.
struct app_resolution_gear {
  int32_t width;
  int32_t height;
  int32_t osd_x;
  int32_t osd_y;
};

// One bitrate gear (transfer mode): per resolution step a bitrate and QP range.
struct app_br_mode_gear {
  int32_t bitrate[3];
  int32_t min_qp[3];
  int32_t max_qp[3];
  int32_t framerate;
};

// What the recorder link works from.
struct app_param {
  char nvr_ip[32];    // recorder address
  char masterId[32];  // RF master id after pairing ("0x%x"), empty before
  char slaveId[32];   // RF slave id after pairing
  app_resolution_gear resolution_gear[5];
  app_br_mode_gear br_mode_gear[3];
};

// The status LEDs: enable 0 keeps both dark whatever the state.
struct main_led_param {
  int32_t enable;
  int32_t state;
};

struct main_param {
  struct capset capset;
  struct app_param app_param;
  main_led_param led;
};

static_assert(sizeof(app_resolution_gear) == 16);
static_assert(sizeof(app_br_mode_gear) == 40);
static_assert(sizeof(app_param) == 296);
static_assert(offsetof(app_param, resolution_gear) == 96);
static_assert(offsetof(app_param, br_mode_gear) == 176);
static_assert(sizeof(main_led_param) == 8);
static_assert(sizeof(main_param) == 636);
static_assert(offsetof(main_param, app_param) == 332);
static_assert(offsetof(main_param, led) == 628);
