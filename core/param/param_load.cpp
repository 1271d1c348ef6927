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

// Logs whether path exists and answers it.
bool look_at(const param_store &store, const char *path) {
  if (is_file_exist(path) == 0) {
    STORE_LOG(LOG_LEVEL_INFO, "config file %s exist", path);
    return true;
  }
  STORE_LOG(LOG_LEVEL_INFO, "config file %s not exist", path);
  return false;
}

// Reads path and lays it over the record; false when unreadable or not JSON.
bool read_and_parse(const param_store &store, const char *path) {
  std::optional<std::string> text = param_file_read(path, store.max_bytes);
  return text && store.parse(text->c_str());
}

// Step 3: the factory default over the record as it stands, saved either way.
param_source from_default(const param_store &store) {
  if (read_and_parse(store, store.default_path)) {
    STORE_LOG(LOG_LEVEL_INFO, "config file %s > %s ", store.default_path, store.main_path);
    store.save();
    return param_source::default_file;
  }
  STORE_LOG(LOG_LEVEL_ERROR, "error default json format...");
  store.set_defaults();
  store.save();
  return param_source::built_in;
}

}  // namespace

param_source param_file_load(const param_store &store) {
  if (look_at(store, store.main_path)) {
    std::optional<std::string> text = param_file_read(store.main_path, store.max_bytes);
    // The defaults go into memory only: nothing is written before the text parsed.
    store.set_defaults();
    if (text && store.parse(text->c_str())) {
      store.save();
      return param_source::main_file;
    }
    STORE_LOG(LOG_LEVEL_ERROR, "error json format...");
    unlink(root_path(store.main_path).c_str());
    look_at(store, store.main_path);
  }

  if (look_at(store, store.backup_path)) {
    if (read_and_parse(store, store.backup_path)) {
      STORE_LOG(LOG_LEVEL_INFO, "config file %s > %s ", store.backup_path, store.main_path);
      store.save();
      return param_source::backup_file;
    }
    if (is_file_exist(store.default_path) != 0) {
      STORE_LOG(LOG_LEVEL_INFO, "config file %s exist but broken, %s not exist.", store.backup_path,
                store.default_path);
      store.set_defaults();
      store.save();
      return param_source::built_in;
    }
    STORE_LOG(LOG_LEVEL_INFO, "config file %s exist but broken, %s exist.", store.backup_path, store.default_path);
    return from_default(store);
  }

  if (look_at(store, store.default_path)) return from_default(store);

  store.set_defaults();
  if (store.save_when_none) store.save();
  return param_source::built_in;
}

}  // namespace camd
