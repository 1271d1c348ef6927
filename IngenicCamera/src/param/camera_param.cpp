// Load and save of camera.json.
#include "camera_param.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "camera_param_internal.h"
#include "device_root.h"
#include "file_utils.h"
#include "kinfo.h"
#include "param_file.h"
#include "utils_log.h"

namespace {

// Keeps a copy of the product's capabilities and moves the parameter record between memory and its
// JSON files. camera_param_init stores the copy, then gives the generic loader callbacks for
// defaults, parsing and saving that work on the caller's record. The default fills read the copy,
// so camera_param_init has to run before them. Saving turns the record into one text through
// camera_param_kinfo, used for both the main and the backup file.
camera_default_capset g_defaults{};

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
  camd::param_file_save(CAMERA_PARAM_FILE, CAMERA_PARAM_BACKUP, std::string(text));
  // The text is a heap block owned by this function; param_file_save got its own std::string copy.
  std::free(text);
  return 0;
}

int camera_param_init(camera_param *param, const camera_default_capset *caps) {
  if (param == nullptr || caps == nullptr) return -1;
  // Stored before the load, because set_defaults may run inside param_file_load and reads
  // g_defaults.
  g_defaults = *caps;
  const camd::param_store store{
      .log_name = "camera_param_init",
      .main_path = CAMERA_PARAM_FILE,
      .backup_path = CAMERA_PARAM_BACKUP,
      .default_path = CAMERA_PARAM_DEFAULT,
      .max_bytes = CAMERA_PARAM_TEXT_MAX,
      .set_defaults = [param] { camera_param_fill_defaults(param); },
      .parse = [param](const char *text) { return cjson_string2object(camera_param_kinfo, text, param) != nullptr; },
      .save = [param] { camera_param_save(param); },
  };
  camd::param_file_load(store);
  return 0;
}
