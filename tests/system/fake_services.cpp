/*
 * Defines the sub-services' entry points on top of one shared FakeServices object: most append
 * their text to its calls list through note(), and the queries answer from its fields.
 * fake_reset() gives a test a clean object; the test then sets answers, runs the module and reads
 * back the calls and the pointers passed in. is_card_mount, ntp_handle_sync_times and
 * ptz_self_check_status_get leave no entry in the list.
 */
#include "fake_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ntp_handle.h"
#include "pir_handle.h"
#include "tfcard_handle.h"
#include "upgrade_handle.h"
#include "watchdog_handle.h"

namespace {
FakeServices s_fake;

template <typename... A>
void note(const char *fmt, A... args) {
  // Text beyond 255 characters is cut here, so the list and the file get the same shortened line.
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  s_fake.calls.emplace_back(buf);
  if (s_fake.calls_file.empty()) return;
  // Opened and closed for each call so that the line is out at once: a child process changes only
  // its own copy of calls, and buffered text could be lost when it ends.
  if (std::FILE *f = std::fopen(s_fake.calls_file.c_str(), "a")) {
    std::fprintf(f, "%s\n", buf);
    std::fclose(f);
  }
}
}  // namespace

FakeServices &fake() { return s_fake; }
// Assigns over the same object, so references from fake() stay valid while answers return to their
// defaults and the kept pointers to null.
void fake_reset() { s_fake = FakeServices{}; }

std::vector<std::string> FakeServices::calls_of(const std::string &prefix) const {
  std::vector<std::string> out;
  // With position 0, rfind can match only at the start of the text.
  for (const auto &c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

// Compares the whole text, arguments included: "ntp_handle_set_time" does not find
// "ntp_handle_set_time(5)".
bool FakeServices::called(const std::string &call) const {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// NTP
int ntp_handle_init(SystemNtpConf *conf) {
  // Keeps the pointer, not a copy, so a test sees the module's later changes to the settings.
  s_fake.ntp_conf = conf;
  note("ntp_handle_init");
  return 0;
}
int ntp_handle_start() { return note("ntp_handle_start"), 0; }
int ntp_handle_stop() { return note("ntp_handle_stop"), 0; }
int ntp_handle_uninit() { return note("ntp_handle_uninit"), 0; }
int ntp_handle_sync_immediately() { return note("ntp_handle_sync_immediately"), 0; }
int ntp_handle_sync_times() { return s_fake.sync_times; }
int ntp_handle_set_time(uint32_t seconds) {
  note("ntp_handle_set_time(%u)", seconds);
  // Setting the time counts as a sync: from 0, the next ntp_handle_sync_times() returns 1.
  s_fake.sync_times++;
  return 0;
}
int system_handle_timezone_set(int32_t zone) { return note("system_handle_timezone_set(%d)", zone), 0; }

// Button
int btn_handle_init() { return note("btn_handle_init"), 0; }
int btn_handle_callback_register(SystemBtnCallback cb) {
  s_fake.btn_callback = cb;
  return note("btn_handle_callback_register"), 0;
}
int btn_handle_start() { return note("btn_handle_start"), 0; }
int btn_handle_stop() { return note("btn_handle_stop"), 0; }
int btn_handle_uninit() { return note("btn_handle_uninit"), 0; }

// IR-cut
int ircut_handle_init(SystemIrcutParam *p) {
  s_fake.ircut_param = p;
  return note("ircut_handle_init"), 0;
}
int ircut_handle_start() { return note("ircut_handle_start"), 0; }
int ircut_handle_stop() { return note("ircut_handle_stop"), 0; }
int ircut_handle_uninit() { return note("ircut_handle_uninit"), 0; }
int ircut_handle_state_get(SystemIrcutState *s) {
  *s = s_fake.ircut_state;
  return note("ircut_handle_state_get"), 0;
}
int ircut_handle_color_night_state_get(int *on) {
  *on = s_fake.color_night;
  return note("ircut_handle_color_night_state_get"), 0;
}

// Pan/tilt
int ptz_handle_init(SystemPtzParam *p, PtzParamSaveCallback save) {
  s_fake.ptz_param = p;
  s_fake.ptz_save = save;
  return note("ptz_handle_init"), 0;
}
int ptz_handle_uninit() { return note("ptz_handle_uninit"), 0; }
int ptz_handle_start() { return note("ptz_handle_start"), 0; }
int ptz_handle_stop() { return note("ptz_handle_stop"), 0; }
int ptz_handle_cmd_set(int track_mode, int type, int step, int dx, int dy, int tracking, int capture_lost,
                       int preset_h, int preset_v) {
  note("ptz_handle_cmd_set(%d,%d,%d,%d,%d,%d,%d,%d,%d)", track_mode, type, step, dx, dy, tracking, capture_lost,
       preset_h, preset_v);
  // A refused call is noted too: type 19 returns 0, type 20 returns -1.
  return type > 19 ? -1 : 0;
}
int ptz_handle_cmd_get(int type, int *out) {
  note("ptz_handle_cmd_get(%d)", type);
  // On a failure status, out keeps what the caller had in it.
  if (s_fake.move_status_ret == 0) *out = s_fake.move_status;
  return s_fake.move_status_ret;
}
int ptz_self_check_status_get() {
  // Counted before the comparison: with self_check_after at 3, the first two polls return 0, the
  // third and later ones 1.
  s_fake.self_check_polls++;
  return s_fake.self_check_polls >= s_fake.self_check_after ? 1 : 0;
}

// Watchdog
int watchdog_handle_init(int timeout) { return note("watchdog_handle_init(%d)", timeout), 0; }
int watchdog_handle_start() { return note("watchdog_handle_start"), 0; }
int watchdog_handle_stop() { return note("watchdog_handle_stop"), 0; }
int watchdog_handle_shut_out() { return note("watchdog_handle_shut_out"), 0; }
int watchdog_handle_force_stop() { return note("watchdog_handle_force_stop"), 0; }

// TF card
int tfcard_handle_init(const char *path) {
  s_fake.tfcard_path = path;
  return note("tfcard_handle_init"), 0;
}
int tfcard_handle_start() { return note("tfcard_handle_start"), 0; }
int tfcard_handle_stop() { return note("tfcard_handle_stop"), 0; }
int tfcard_handle_self_check() { return note("tfcard_handle_self_check"), 0; }
int is_card_mount() { return s_fake.mount_state; }
int tfcard_do_format() { return note("tfcard_do_format"), s_fake.format_ret; }
int tfcard_info_get(uint64_t *total, uint64_t *free_mb) {
  note("tfcard_info_get");
  *total = s_fake.total_mb;
  *free_mb = s_fake.free_mb;
  // The figures are filled in whatever the status, which is -1 until a test sets info_ret.
  return s_fake.info_ret;
}

// PIR
int pir_handle_init() { return note("pir_handle_init"), 0; }
int pir_handle_uninit() { return note("pir_handle_uninit"), 0; }
int pir_handle_start() { return note("pir_handle_start"), 0; }
int pir_handle_stop() { return note("pir_handle_stop"), 0; }

// CPU and memory
int cpu_handle_info_get(double *load) {
  *load = s_fake.cpu;
  return note("cpu_handle_info_get"), 0;
}
int system_memory_info_get(SystemMemInfo *info) {
  *info = s_fake.mem;
  return note("system_memory_info_get"), 0;
}

// Staging
int upgrade_handle_init(char *path) {
  note("upgrade_handle_init");
  // Written even when upgrade_ret is a failure; path needs room for 21 bytes, the end mark
  // included.
  std::strcpy(path, "/mnt/npc/upgrade.bin");
  return s_fake.upgrade_ret;
}
int upgrade_handle_start() { return note("upgrade_handle_start"), s_fake.upgrade_ret; }
