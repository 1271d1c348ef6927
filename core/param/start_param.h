#pragma once
// The start-up record that main fills from app.json and hands, part by part,
// to the modules' INIT commands.
#include <cstddef>
#include <cstdint>

#include "capset.h"

// The device's identity texts (each NUL-terminated).
struct app_dev_info {
  char version_prefix[32];
  char customer_version[32];
  char model_id[32];
  char app_version[32];
};

struct app_start_param {
  struct app_dev_info dev_info;
  struct capset capset;
};

// The INIT argument of the system module: copies of the system capabilities and
// of the identity. Built on the heap by the bring-up, freed after the call.
struct SystemInitArg {
  struct system_capset system_capset;
  struct app_dev_info dev_info;
};

static_assert(sizeof(app_dev_info) == 128);
static_assert(sizeof(app_start_param) == 460);
static_assert(offsetof(app_start_param, capset) == 128);
static_assert(sizeof(SystemInitArg) == 172);
static_assert(offsetof(SystemInitArg, dev_info) == 44);
