#include "sdk_cmd.h"

#include "cmd_table.h"
#include "utils_log.h"

namespace {

camd::bus::CmdTable<SDK_CMD_TABLE_ROWS> &table() {
  static camd::bus::CmdTable<SDK_CMD_TABLE_ROWS> t;
  return t;
}

}  // namespace

int sdk_cmd_register(int code, sdk_cmd_handler handler, int enabled) {
  return table().set(code, handler, enabled);
}

int sdk_cmd_unregister(int code) { return table().clear(code); }

int SDK_Cmd_Impl(int code, void *argument) {
  sdk_cmd_handler handler = table().find(code);
  if (handler == nullptr) {
    LOG_E("####sdk_cmd_impl unknow cmd:0x%x", code);
    return -1;
  }
  return handler(code, argument);
}
