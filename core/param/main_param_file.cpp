// Loading, saving and removing app.json.
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "device_root.h"
#include "main_param.h"
#include "main_param_kinfo.h"
#include "param_file.h"

namespace {

constexpr const char *kAppJson = "/mnt/config/json/app.json";
constexpr const char *kAppJsonBackup = "/mnt/config/json/app.json.bck";
constexpr const char *kAppJsonDefault = "/mnt/config/json/app.json.default";
// A file is read in one piece of at most this many bytes.
constexpr size_t kReadMax = 10240;

struct FreeText {
  // The JSON text is released with free, not with the delete that unique_ptr would use on its own.
  void operator()(char *text) const { std::free(text); }
};

}  // namespace

int main_param_init(main_param *p) {
  if (p == nullptr) return -1;
  camd::param_store store{
      .log_name = "main_param_init",
      .main_path = kAppJson,
      .backup_path = kAppJsonBackup,
      .default_path = kAppJsonDefault,
      .max_bytes = kReadMax,
      .set_defaults = [p] { main_param_all_default(p); },
      .parse = [p](const char *text) { return cjson_string2object(main_param_kinfo, text, p) != nullptr; },
      .save = [p] { main_param_save(p); },
  };
  camd::param_file_load(store);
  // The check follows the load because a file can parse and still hold values out of bounds. The
  // second save puts the replacements in both files, so the next start need not refuse them again.
  if (main_param_capset_check(&p->capset)) main_param_save(p);
  return 0;
}

int main_param_save(const main_param *p) {
  if (p == nullptr) return -1;
  std::unique_ptr<char, FreeText> text(cjson_object2string(main_param_kinfo, p));
  // Leaving before param_file_save keeps both files as they were when no text could be made.
  if (!text) return -1;
  return camd::param_file_save(kAppJson, kAppJsonBackup, text.get());
}

int main_param_remove() {
  // Results are ignored, so a file that is already gone counts as removed.
  unlink(camd::root_path(kAppJson).c_str());
  unlink(camd::root_path(kAppJsonBackup).c_str());
  return 0;
}
