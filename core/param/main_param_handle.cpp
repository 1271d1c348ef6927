// The process's app.json record and the APP commands that reach it.
#include <cstdio>
#include <cstring>

#include "main_param.h"

namespace {

void set_text(char (&dst)[32], const char *src) {
  std::memset(dst, 0, sizeof dst);
  std::strncpy(dst, src, sizeof dst - 1);
}

}  // namespace

main_param *main_param_instance() {
  // Built once on first use and kept until exit, so pointers handed out stay valid; the save and
  // init handlers below work on this same object.
  static main_param record{};
  return &record;
}

int main_handle_param_save() {
  main_param_save(main_param_instance());
  return 0;
}

int main_handle_param_init(app_start_param *record) {
  if (record == nullptr) {
    std::printf("capset is NULL\n");
    std::fflush(stdout);
    return -1;
  }
  set_text(record->dev_info.version_prefix, "E");
  set_text(record->dev_info.customer_version, "801");
  set_text(record->dev_info.model_id, "QX4410B");
  set_text(record->dev_info.app_version, "057");
  main_param *p = main_param_instance();
  main_param_init(p);
  // Copied only after the load, so record receives the values that went through the bounds check;
  // app_param and the LED part stay in the process's record.
  record->capset = p->capset;
  return 0;
}
