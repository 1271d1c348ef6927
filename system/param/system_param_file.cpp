// Load chain and save of system.json: the main file, then its copy, then the
// factory file, then the built-in defaults (the shared chain of the parameter
// files), and after that the device and ability sections made afresh.
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "device_root.h"
#include "file_utils.h"
#include "param_file.h"
#include "system_param.h"
#include "system_param_build.h"
#include "utils_log.h"

namespace {

// Saves come from several threads (bus callers, the pan/tilt service).
std::mutex s_save_mutex;

}  // namespace

int system_param_init(SystemParam *p, const SystemBuildInfo *build) {
  if (p == nullptr || build == nullptr) return -1;
  system_param_build_keep(*build);
  camd::param_store store;
  store.log_name = "system_param_init";
  store.main_path = SYSTEM_PARAM_FILE;
  store.backup_path = SYSTEM_PARAM_FILE_BCK;
  store.default_path = SYSTEM_PARAM_FILE_DEFAULT;
  store.max_bytes = SYSTEM_PARAM_FILE_MAX;
  store.set_defaults = [p] { system_param_default_fill(p); };
  store.parse = [p](const char *text) { return cjson_string2object(system_param_kinfo, text, p) != nullptr; };
  store.save = [p] { system_param_save(p); };
  // The save comes below, once the identity is in.
  store.save_when_none = false;
  camd::param_file_load(store);
  // What the board cannot run takes its default; the save below makes the
  // next start clean.
  system_param_bound(p);
  // Identity and abilities always come from this build and this board.
  system_param_device_default(&p->device);
  system_param_ability_default(&p->ability);
  system_param_save(p);
  return 0;
}

int system_param_save(const SystemParam *p) {
  if (p == nullptr) return -1;
  if (is_dir_exist(SYSTEM_PARAM_DIR) != 0 && ::mkdir(camd::root_path(SYSTEM_PARAM_DIR).c_str(), 0775) != 0 &&
      is_dir_exist(SYSTEM_PARAM_DIR) != 0) {  // made meanwhile by another saver
    LOG_E("mkdir %s error", SYSTEM_PARAM_DIR);
    return -1;
  }
  std::lock_guard<std::mutex> lock(s_save_mutex);
  char *text = cjson_object2string(system_param_kinfo, p);
  if (text == nullptr) return 0;
  camd::param_file_save(SYSTEM_PARAM_FILE, SYSTEM_PARAM_FILE_BCK, text);
  std::free(text);
  return 0;
}
