#include "camd_main.h"

#include "app_cmd.h"
#include "app_start.h"
#include "lifecycle_gate.h"
#include "sdk_start.h"
#include "start_param.h"
#include "utils_log.h"

namespace {

// One APP command of the start-up, through the life-cycle gate.
int app_step(int code, const char *name, void *argument) {
  int ret = 0;
  camd::lifecycle_step(name, [&] { ret = app_cmd_impl(code, argument); });
  return ret;
}

}  // namespace

int camd_start() {
  // The record lives for the whole process: modules may keep its parts.
  static app_start_param record{};
  record = app_start_param{};

  app_globle_prerare();

  int ret = app_step(APP_CMD_MAIN_PARAM_INIT, "APP_CMD_MAIN_PARAM_INIT", &record);
  if (ret < 0) {
    LOG_E("APP_Cmd_Impl: APP_CMD_MAIN_PARAM_INIT Error, ERRCODE: %d", ret);
    return -1;
  }

  hux_ipc_sdk_init(&record);

  ret = app_step(APP_CMD_MAIN_INIT, "APP_CMD_MAIN_INIT", nullptr);
  if (ret < 0) {
    LOG_E("APP_Cmd_Impl: APP_CMD_MAIN_INIT Error, ERRCODE: %d", ret);
    return -1;
  }
  ret = app_step(APP_CMD_MAIN_START, "APP_CMD_MAIN_START", nullptr);
  if (ret < 0) {
    LOG_E("APP_Cmd_Impl: APP_CMD_MAIN_START Error, ERRCODE: %d", ret);
    return -1;
  }
  return 0;
}
