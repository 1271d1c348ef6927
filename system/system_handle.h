#pragma once
// Internals of the system module shared by its source files.
#include "start_param.h"
#include "system_param_types.h"

// The module's settings record (cleared at INIT, then loaded).
SystemParam &system_param_record();

int system_handle_init(const SystemInitArg *arg);
int system_handle_start();
int system_handle_stop();
int system_handle_uninit();
int system_handle_tf_upgrade_check();

// Type numbers of system_handle_param_get / _set.
enum SystemParamType : int {
  SYSTEM_PARAM_DEVICE_GET = 0,
  SYSTEM_PARAM_DEVICE_SET = 1,
  SYSTEM_PARAM_ABILITY_GET = 2,
  SYSTEM_PARAM_TIME_GET = 3,
  SYSTEM_PARAM_TIME_SET = 4,
  SYSTEM_PARAM_IRCUT_GET = 5,
  SYSTEM_PARAM_IRCUT_SET = 6,
  SYSTEM_PARAM_IRCUT_STATE_GET = 7,
  SYSTEM_PARAM_PTZ_GET = 8,
  SYSTEM_PARAM_PTZ_SET = 9,
  SYSTEM_PARAM_CPU_GET = 13,
  SYSTEM_PARAM_MEMORY_GET = 14,
  SYSTEM_PARAM_PTZ_SELF_CHECK_GET = 15,
};

// Parameter access keyed by type number; -1 for an unknown type or a NULL record.
int system_handle_param_get(int type, void *out);
int system_handle_param_set(int type, const void *in);

// SDK_CMD_SYSTEM_PTZ_SELF_CHECK_STATUS_GET: 1 when pan/tilt is disabled or its
// self check has run, else 0.
int system_ptz_self_check_status();

// Copies the ptz section and saves system.json; 0. The pan/tilt service's
// position-save callback.
int system_ptz_param_save(SystemPtzParam *ptz);

// SDK_CMD_SYSTEM_RESET: the other modules drop their files, system.json goes; 0.
int system_module_reset();
// SDK_CMD_SYSTEM_REBOOT: ends the process at once with status 0.
[[noreturn]] void all_module_restart();

// Installs the termination handling for the eight termination signals; a
// SIGPIPE is dropped (the write fails with EPIPE).
void system_signal_install();
