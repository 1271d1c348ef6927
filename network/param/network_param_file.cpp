// Load chain and save of network.json, on the shared chain of the parameter
// files.
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "device_root.h"
#include "file_utils.h"
#include "network_param.h"
#include "param_file.h"
#include "utils_log.h"

namespace {

// Saves come from the bus callers' threads and from "network_main".
std::mutex s_save_mutex;

}  // namespace

int network_param_init(network_param *p) {
  if (p == nullptr) return -1;
  camd::param_store store;
  store.log_name = "network_param_init";
  store.main_path = NETWORK_PARAM_FILE;
  store.backup_path = NETWORK_PARAM_FILE_BCK;
  store.default_path = NETWORK_PARAM_FILE_DEFAULT;
  store.max_bytes = NETWORK_PARAM_FILE_MAX;
  store.set_defaults = [p] { network_param_default_fill(p); };
  store.parse = [p](const char *text) { return cjson_string2object(network_param_kinfo, text, p) != nullptr; };
  store.save = [p] { network_param_save(p); };
  camd::param_file_load(store);
  return 0;
}

int network_param_save(const network_param *p) {
  if (p == nullptr) return -1;
  if (is_dir_exist(NETWORK_PARAM_DIR) != 0 && ::mkdir(camd::root_path(NETWORK_PARAM_DIR).c_str(), 0775) != 0 &&
      is_dir_exist(NETWORK_PARAM_DIR) != 0) {  // made meanwhile by another saver
    LOG_E("mkdir %s error", NETWORK_PARAM_DIR);
    return -1;
  }
  std::lock_guard<std::mutex> lock(s_save_mutex);
  char *text = cjson_object2string(network_param_kinfo, p);
  if (text == nullptr) return 0;
  camd::param_file_save(NETWORK_PARAM_FILE, NETWORK_PARAM_FILE_BCK, text);
  std::free(text);
  return 0;
}
