// The load chain shared by the parameter stores: main file, backup, factory
// default, built-in defaults.
#include <unistd.h>

#include "device_root.h"
#include "file_utils.h"
#include "param_file.h"
#include "utils_log.h"

namespace camd {

namespace {

#define STORE_LOG(level, fmt, ...) \
  utils_log_print((level), "[%s][%04d]" fmt, store.log_name, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// One run of the chain. The built-in defaults go into the record once, in
// memory, before the first text is laid over it: a file that lacks members
// (a partial backup or factory default as much as a partial main file) leaves
// them at their defaults, never at the zeros the record starts with, which the
// save would otherwise make lasting. A text that does not parse leaves the
// record untouched, so the defaults stay in place for the next file.
class Load {
 public:
  explicit Load(const param_store &store) : store(store) {}

  param_source run();

 private:
  void defaults() {
    if (defaults_in_) return;
    store.set_defaults();
    defaults_in_ = true;
  }

  // Logs whether path exists and answers it.
  bool look_at(const char *path) {
    if (is_file_exist(path) == 0) {
      STORE_LOG(LOG_LEVEL_INFO, "config file %s exist", path);
      return true;
    }
    STORE_LOG(LOG_LEVEL_INFO, "config file %s not exist", path);
    return false;
  }

  // Reads path and lays it over the defaults; false when unreadable or not a
  // text of the record.
  bool read_and_parse(const char *path) {
    std::optional<std::string> text = param_file_read(path, store.max_bytes);
    defaults();
    return text && store.parse(text->c_str());
  }

  // The factory default, saved either way.
  param_source from_default() {
    if (read_and_parse(store.default_path)) {
      STORE_LOG(LOG_LEVEL_INFO, "config file %s > %s ", store.default_path, store.main_path);
      store.save();
      return param_source::default_file;
    }
    STORE_LOG(LOG_LEVEL_ERROR, "error default json format...");
    return built_in();
  }

  param_source built_in() {
    defaults();
    store.save();
    return param_source::built_in;
  }

  const param_store &store;
  bool defaults_in_ = false;
};

param_source Load::run() {
  if (look_at(store.main_path)) {
    // Nothing is written before a text parsed: a broken main file leaves the
    // backup as it is.
    if (read_and_parse(store.main_path)) {
      store.save();
      return param_source::main_file;
    }
    STORE_LOG(LOG_LEVEL_ERROR, "error json format...");
    unlink(root_path(store.main_path).c_str());
    look_at(store.main_path);
  }

  if (look_at(store.backup_path)) {
    if (read_and_parse(store.backup_path)) {
      STORE_LOG(LOG_LEVEL_INFO, "config file %s > %s ", store.backup_path, store.main_path);
      store.save();
      return param_source::backup_file;
    }
    if (is_file_exist(store.default_path) != 0) {
      STORE_LOG(LOG_LEVEL_INFO, "config file %s exist but broken, %s not exist.", store.backup_path,
                store.default_path);
      return built_in();
    }
    STORE_LOG(LOG_LEVEL_INFO, "config file %s exist but broken, %s exist.", store.backup_path, store.default_path);
    return from_default();
  }

  if (look_at(store.default_path)) return from_default();

  defaults();
  if (store.save_when_none) store.save();
  return param_source::built_in;
}

}  // namespace

param_source param_file_load(const param_store &store) { return Load(store).run(); }

}  // namespace camd
