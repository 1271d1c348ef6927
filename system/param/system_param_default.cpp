// Built-in defaults of SystemParam. The device section comes from the build info
// and the boot-loader environment, the ability section from the build info.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "flashenv.h"
#include "system_param.h"
#include "system_param_build.h"
#include "utils_log.h"

namespace {

SystemBuildInfo s_build{};

// The public NTP server used until one is configured.
constexpr const char *kDefaultNtpServer = "pool.ntp.org";
constexpr const char *kDefaultTfcardPath = "/opt/httpServer/lighttpd/htdocs/sd";
constexpr const char *kDefaultLogFile = "/tmp/system.log";
// Shown as the root file system version when the environment does not say.
constexpr const char *kUnknownSquashfsVersion = "010";

// Copies text into a char field, cut to the field and always terminated.
template <size_t N>
void set_text(char (&field)[N], const std::string &text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

std::string field_text(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// Reads key from the boot-loader environment into buf (size bytes). Returns the
// value after the "key:" marker, or nullptr when the read failed or the tool
// printed something else (nothing, an error word, another variable).
const char *env_read(const char *key, char *buf, int size, int *ret) {
  std::memset(buf, 0, static_cast<size_t>(size));
  *ret = vd_api_flashenv_read(key, buf, size, 0);
  if (*ret < 1) return nullptr;
  return flashenv_value(key, buf);
}

}  // namespace

void system_param_build_keep(const SystemBuildInfo &build) { s_build = build; }
const SystemBuildInfo &system_param_build() { return s_build; }

void system_param_device_default(SystemDeviceInfo *device) {
  const SystemBuildInfo &b = s_build;
  int ret = 0;
  {
    char buf[256];
    if (const char *uid = env_read("id", buf, sizeof buf, &ret)) {
      set_text(device->uid, uid);
      LOG_I("ret:%d UID:%s", ret, device->uid);
    }
  }
  set_text(device->hardware, field_text(b.hardware, sizeof b.hardware));
  char buf[64];
  const char *squashfs = env_read("vsquashfs", buf, sizeof buf, &ret);
  if (squashfs != nullptr) {
    LOG_I("ret:%d VSQUASHFS:%s", ret, squashfs);
  } else {
    squashfs = kUnknownSquashfsVersion;
  }
  set_text(device->software, field_text(b.dev_type, sizeof b.dev_type) + "." +
                                 field_text(b.model_id, sizeof b.model_id) + "." + squashfs + "." +
                                 field_text(b.version, sizeof b.version));
  if (const char *v = env_read("vuboot", buf, sizeof buf, &ret)) {
    set_text(device->uboot, v);
    LOG_I("ret:%d VUBOOT:%s", ret, device->uboot);
  }
  if (const char *v = env_read("vkernel", buf, sizeof buf, &ret)) {
    set_text(device->kernel, v);
    LOG_I("ret:%d VKERNEL:%s", ret, device->kernel);
  }
  if (const char *v = env_read("mac", buf, sizeof buf, &ret)) {
    set_text(device->mac, v);
    LOG_I("ret:%d mac:%s", ret, device->mac);
  }
  const std::string model = field_text(b.model_id, sizeof b.model_id);
  set_text(device->modle_name, model);
  set_text(device->modle_type, model);
}

void system_param_ability_default(SystemAbility *a) {
  std::memset(a, 0, sizeof *a);
  unsigned type = 0;
  if (std::sscanf(s_build.dev_type, "%*[^_]_%u", &type) == 1) a->c_device_type = type;
  a->un_resolution_0_flag = (1920u << 16) | 1080u;
  a->un_resolution_1_flag = (640u << 16) | 480u;
  a->un_resolution_2_flag = 0;
  a->c_ptz_flag = 1;
  a->c_mic_flag = 1;
  a->c_speaker_flag = 1;
  a->c_sd_flag = 1;
  a->c_night_vison_flag = 1;
  a->c_smart_connect_flag = 12;
  a->reserver_default_off[2] = 1;
  a->reserver_default_off[10] = 3;
}

SystemPtzParam system_param_ptz_default() {
  return SystemPtzParam{0, 200, 1564, 266, 782, 133, 80, 30, 782, 133, 1, 30000, 1};
}

void system_param_default_fill(SystemParam *p) {
  const SystemBuildInfo &b = s_build;
  p->wdg = SystemWdgParam{0, 5};
  p->ircut = SystemIrcutParam{};
  p->ircut.color_mode = 1;
  p->ircut.day_critical = 210;
  p->ircut.night_critical = 100;
  p->ircut.reflect_light_critical = 597;
  p->ircut.alarm_mode = 1;
  p->ircut.alarm_light_on_time = 10;
  p->ircut.alarm_cooling_time = 6;
  p->pir.enable = 0;
  p->button.enable = 0;
  system_param_device_default(&p->device);
  system_param_ability_default(&p->ability);
  p->time = SystemNtpConf{};
  p->time.ntp.port = 123;
  p->time.ntp.refresh_time = 300;
  set_text(p->time.ntp.server, kDefaultNtpServer);
  p->uart.enable = 0;
  p->ptz = system_param_ptz_default();
  p->log = SystemLogParam{};
  p->log.enable = 1;
  p->log.plevel = static_cast<uint32_t>(b.plog_level);
  p->log.wlevel = static_cast<uint32_t>(b.wlog_level);
  p->log.max_size = 102400;
  p->log.wt = static_cast<uint32_t>(b.wt);
  set_text(p->log.file, kDefaultLogFile);
  p->tfcard = SystemTfcardParam{};
  set_text(p->tfcard.tfcard_path, kDefaultTfcardPath);
  p->temp.enable = 0;
  p->ability_ex = SystemAbilityEx{};
}

int system_param_all_default(SystemParam *p) {
  if (p == nullptr) return -1;
  system_param_default_fill(p);
  return system_param_save(p);
}
