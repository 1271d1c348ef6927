// Load chain and save of system.json: the main file, then its copy, then the
// factory file, then the built-in defaults.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "device_root.h"
#include "file_utils.h"
#include "param_file.h"
#include "system_param.h"
#include "system_param_build.h"
#include "utils_log.h"

namespace {

// The text of a parameter file (at most SYSTEM_PARAM_FILE_MAX bytes), or nothing
// when it is missing or unreadable.
std::optional<std::string> read_config(const char *path) {
  if (is_file_exist(path) != 0) {
    LOG_I("config file %s not exist", path);
    return std::nullopt;
  }
  LOG_I("config file %s exist", path);
  return camd::param_file_read(path, SYSTEM_PARAM_FILE_MAX);
}

bool parse_over(SystemParam *p, const std::string &text) {
  return cjson_string2object(system_param_kinfo, text.c_str(), p) != nullptr;
}

// The factory file as the last file of the chain.
void load_default_file(SystemParam *p) {
  const std::optional<std::string> text = read_config(SYSTEM_PARAM_FILE_DEFAULT);
  if (text && parse_over(p, *text)) {
    LOG_I("config file %s > %s ", SYSTEM_PARAM_FILE_DEFAULT, SYSTEM_PARAM_FILE);
    system_param_save(p);
    return;
  }
  LOG_E("error default json format...");
  system_param_all_default(p);
}

void load_chain(SystemParam *p) {
  // A main file that does not parse is removed and the chain runs again, which
  // then takes the copy; so this runs at most twice.
  for (;;) {
    if (const std::optional<std::string> text = read_config(SYSTEM_PARAM_FILE)) {
      // Keys missing from the file keep their defaults; nothing is saved before
      // the file has parsed, so a good copy is never overwritten by a bad main file.
      system_param_default_fill(p);
      if (parse_over(p, *text)) return;
      LOG_E("error json format...");
      std::remove(camd::root_path(SYSTEM_PARAM_FILE).c_str());
      continue;
    }
    if (const std::optional<std::string> text = read_config(SYSTEM_PARAM_FILE_BCK)) {
      if (parse_over(p, *text)) {
        LOG_I("config file %s > %s ", SYSTEM_PARAM_FILE_BCK, SYSTEM_PARAM_FILE);
        system_param_save(p);
        return;
      }
      if (is_file_exist(SYSTEM_PARAM_FILE_DEFAULT) != 0) {
        LOG_I("config file %s exist but broken, %s not exist.", SYSTEM_PARAM_FILE_BCK, SYSTEM_PARAM_FILE_DEFAULT);
        system_param_all_default(p);
        return;
      }
      LOG_I("config file %s exist but broken, %s exist.", SYSTEM_PARAM_FILE_BCK, SYSTEM_PARAM_FILE_DEFAULT);
      load_default_file(p);
      return;
    }
    if (is_file_exist(SYSTEM_PARAM_FILE_DEFAULT) == 0) {
      load_default_file(p);
      return;
    }
    system_param_all_default(p);
    return;
  }
}

}  // namespace

int system_param_init(SystemParam *p, const SystemBuildInfo *build) {
  if (p == nullptr || build == nullptr) return -1;
  system_param_build_keep(*build);
  load_chain(p);
  // Identity and abilities always come from this build and this board.
  system_param_device_default(&p->device);
  system_param_ability_default(&p->ability);
  system_param_save(p);
  return 0;
}

int system_param_save(const SystemParam *p) {
  if (p == nullptr) return -1;
  if (is_dir_exist(SYSTEM_PARAM_DIR) != 0 &&
      ::mkdir(camd::root_path(SYSTEM_PARAM_DIR).c_str(), 0775) != 0 &&
      is_dir_exist(SYSTEM_PARAM_DIR) != 0) {  // made meanwhile by another saver
    LOG_E("mkdir %s error", SYSTEM_PARAM_DIR);
    return -1;
  }
  char *text = cjson_object2string(system_param_kinfo, p);
  if (text == nullptr) return 0;
  camd::param_file_save(SYSTEM_PARAM_FILE, SYSTEM_PARAM_FILE_BCK, text);
  std::free(text);
  return 0;
}
