// Load chain and save of camera.json.
#include "camera_param.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "camera_param_internal.h"
#include "device_root.h"
#include "file_utils.h"
#include "kinfo.h"
#include "param_file.h"
#include "utils_log.h"

namespace {

camera_default_capset g_defaults{};

std::string read_text(const char *path) { return camd::param_file_read(path, CAMERA_PARAM_TEXT_MAX); }

// Parses text over the record; false when it is not a JSON object.
bool parse_over(const std::string &text, camera_param *param) {
  return cjson_string2object(camera_param_kinfo, text.c_str(), param) != nullptr;
}

// Parses the factory default's text and saves; a broken default gives the
// built-in defaults instead (saved as well).
void load_factory_default(const std::string &text, camera_param *param) {
  if (parse_over(text, param)) {
    LOG_I("config file %s > %s ", CAMERA_PARAM_DEFAULT, CAMERA_PARAM_FILE);
    camera_param_save(param);
  } else {
    LOG_E("error default json format...");
    camera_param_all_default(param);
  }
}

}  // namespace

const camera_default_capset &camera_param_defaults_source() { return g_defaults; }

int camera_handle_param_cat(const camera_capset *cap, camera_default_capset *out) {
  if (cap == nullptr || out == nullptr) return 0;
  out->aenc_capset = cap->aenc_capset;
  out->adec_capset = cap->adec_capset;
  out->osd_capset = cap->osd_capset;
  out->venc_capset[0] = cap->venc_capset[0];
  out->venc_capset[1] = cap->venc_capset[1];
  return 0;
}

int camera_param_save(const camera_param *param) {
  if (param == nullptr) return -1;
  if (is_dir_exist(CAMERA_PARAM_DIR) != 0 &&
      mkdir(camd::root_path(CAMERA_PARAM_DIR).c_str(), 0775) != 0) {
    LOG_E("mkdir %s error", CAMERA_PARAM_DIR);
    return -1;
  }
  char *text = cjson_object2string(camera_param_kinfo, param);
  if (text == nullptr) return 0;
  camd::param_file_save(CAMERA_PARAM_FILE, CAMERA_PARAM_BACKUP, text);
  std::free(text);
  return 0;
}

int camera_param_init(camera_param *param, const camera_default_capset *caps) {
  if (param == nullptr || caps == nullptr) return -1;
  g_defaults = *caps;

  // The main file: defaults first (in memory only, so the backup keeps its
  // content until the main file has parsed), then the file over them.
  while (is_file_exist(CAMERA_PARAM_FILE) == 0) {
    LOG_I("config file %s exist", CAMERA_PARAM_FILE);
    const std::string text = read_text(CAMERA_PARAM_FILE);
    camera_param_fill_defaults(param);
    if (parse_over(text, param)) {
      camera_param_save(param);
      return 0;
    }
    LOG_E("error json format...");
    if (std::remove(camd::root_path(CAMERA_PARAM_FILE).c_str()) != 0) break;
  }
  LOG_I("config file %s not exist", CAMERA_PARAM_FILE);

  if (is_file_exist(CAMERA_PARAM_BACKUP) == 0) {
    LOG_I("config file %s exist", CAMERA_PARAM_BACKUP);
    if (parse_over(read_text(CAMERA_PARAM_BACKUP), param)) {
      LOG_I("config file %s > %s ", CAMERA_PARAM_BACKUP, CAMERA_PARAM_FILE);
      camera_param_save(param);
    } else if (is_file_exist(CAMERA_PARAM_DEFAULT) != 0) {
      LOG_I("config file %s exist but broken, %s not exist.", CAMERA_PARAM_BACKUP, CAMERA_PARAM_DEFAULT);
      camera_param_all_default(param);
    } else {
      LOG_I("config file %s exist but broken, %s exist.", CAMERA_PARAM_BACKUP, CAMERA_PARAM_DEFAULT);
      load_factory_default(read_text(CAMERA_PARAM_DEFAULT), param);
    }
  } else if (is_file_exist(CAMERA_PARAM_DEFAULT) != 0) {
    LOG_I("config file %s not exist", CAMERA_PARAM_DEFAULT);
    camera_param_all_default(param);
    return 0;
  } else {
    LOG_I("config file %s exist", CAMERA_PARAM_DEFAULT);
    load_factory_default(read_text(CAMERA_PARAM_DEFAULT), param);
  }
  camera_param_save(param);
  return 0;
}
