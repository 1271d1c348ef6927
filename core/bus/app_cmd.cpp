#include "app_cmd.h"

#include <cstdio>

#include "cmd_table.h"

namespace {

camd::bus::CmdTable<APP_CMD_TABLE_ROWS> &table() {
  static camd::bus::CmdTable<APP_CMD_TABLE_ROWS> t;
  return t;
}

}  // namespace

int app_cmd_register(int code, sdk_cmd_handler handler, int enabled) {
  return table().set(code, handler, enabled);
}

int app_cmd_impl(int code, void *argument) {
  sdk_cmd_handler handler = table().find(code);
  if (handler == nullptr) {
    std::printf("app_cmd_impl unknow cmd:%d\n", code);
    return -1;
  }
  return handler(code, argument);
}
