// The "/dev/jz_adc_aux_0" model: one converter shared by every opener.
#include "adc_model.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "device_root.h"
#include "devnode_host.h"

namespace camd::host {
namespace {

// A reading of a dim room, until a test sets another.
constexpr int32_t kDefaultLevel = 1000;

struct AdcState {
  std::mutex mu;
  bool enabled = false;
  int32_t vref_mv = 0;
  int32_t level = kDefaultLevel;
};

AdcState &state() {
  static AdcState s;
  return s;
}

// The level written into the level file, if it holds a number.
bool level_from_file(int32_t *level) {
  FILE *f = std::fopen(root_path(kAdcLevelFile).c_str(), "r");
  if (f == nullptr) return false;
  long v = 0;
  const bool ok = std::fscanf(f, "%ld", &v) == 1;
  std::fclose(f);
  if (ok) *level = static_cast<int32_t>(v);
  return ok;
}

class AdcFile : public devnode::File {
 public:
  long ioctl(unsigned long request, void *arg) override {
    AdcState &s = state();
    std::lock_guard lock(s.mu);
    switch (request) {
      case kAdcIoctlEnable:
        s.enabled = true;
        return 0;
      case kAdcIoctlDisable:
        s.enabled = false;
        return 0;
      case kAdcIoctlSetVref:
        if (arg == nullptr) return -EFAULT;
        std::memcpy(&s.vref_mv, arg, sizeof s.vref_mv);
        return 0;
      default:
        return -ENOTTY;
    }
  }

  ssize_t read(void *buf, size_t n) override {
    AdcState &s = state();
    std::lock_guard lock(s.mu);
    if (n < sizeof s.level) return -EINVAL;
    if (!s.enabled) return -EIO;
    int32_t level = s.level;
    level_from_file(&level);
    std::memcpy(buf, &level, sizeof level);
    return sizeof s.level;
  }
};

class AdcModel : public devnode::Model {
 public:
  int open(int flags, std::unique_ptr<devnode::File> *out) override {
    *out = std::make_unique<AdcFile>();
    return 0;
  }
};

}  // namespace

int host_adc_register() {
  if (devnode::has_model(kAdcAuxNode)) return 0;
  int rc = devnode::register_model(kAdcAuxNode, std::make_shared<AdcModel>());
  return rc == -EEXIST ? 0 : rc;
}

void host_adc_unregister() {
  devnode::unregister_model(kAdcAuxNode);
  AdcState &s = state();
  std::lock_guard lock(s.mu);
  s.enabled = false;
  s.vref_mv = 0;
  s.level = kDefaultLevel;
}

void host_adc_set_level(int32_t level) {
  AdcState &s = state();
  std::lock_guard lock(s.mu);
  s.level = level;
}

bool host_adc_enabled() {
  AdcState &s = state();
  std::lock_guard lock(s.mu);
  return s.enabled;
}

int32_t host_adc_vref() {
  AdcState &s = state();
  std::lock_guard lock(s.mu);
  return s.vref_mv;
}

}  // namespace camd::host
