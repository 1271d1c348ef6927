// The system module's command table and its single dispatch function.
#include <cstring>

#include "btn_handle.h"
#include "ircut_handle.h"
#include "ntp_handle.h"
#include "ptz_handle.h"
#include "system_handle.h"
#include "system_module.h"
#include "system_param.h"
#include "tfcard_handle.h"
#include "upgrade_handle.h"
#include "utils_log.h"

namespace {

// Unpacks the request for ptz_handle_cmd_set. A tracking move is handled on the caller's thread,
// while other types only replace the pending record, so 0 for those means accepted, not finished.
int ptz_turn_cmd(const SystemPtzCmd *c) {
  if (c == nullptr) return -1;
  return ptz_handle_cmd_set(c->track_mode, c->type, c->step, c->dx, c->dy, c->tracking, c->capture_lost, c->preset_h,
                            c->preset_v);
}

// The status goes through a local, so out is written only on success. Without a motor backend the
// local keeps its 0, and 0 is what the caller reads.
int ptz_turn_status(int32_t *out) {
  if (out == nullptr) return -1;
  int status = 0;
  const int r = ptz_handle_cmd_get(PTZ_CMD_MOVE_STATUS, &status);
  if (r == 0) *out = status;
  return r;
}

// Answers from the ptz section in memory, which the motor backend updates with its computed
// position; the motor itself is not queried.
int ptz_place_get(SystemPtzPlace *out) {
  if (out == nullptr) return -1;
  const SystemPtzParam &ptz = system_param_record().ptz;
  *out = SystemPtzPlace{static_cast<int32_t>(ptz.h_cur_pos),     static_cast<int32_t>(ptz.v_cur_pos),
                        static_cast<int32_t>(ptz.h_total_step),  static_cast<int32_t>(ptz.v_total_step),
                        static_cast<int32_t>(ptz.h_center_step), static_cast<int32_t>(ptz.v_center_step)};
  return 0;
}

// Fills out even when it returns -1: a card that cannot be read gives three zeros, so the caller
// never sees stale numbers. A total of 0 counts as failure too.
int storage_info_get(SystemStorageInfo *out) {
  if (out == nullptr) return -1;
  uint64_t total = 0, free_mb = 0;
  if (tfcard_info_get(&total, &free_mb) != 0) total = free_mb = 0;
  *out = SystemStorageInfo{total, total >= free_mb ? total - free_mb : 0, free_mb};
  return total == 0 ? -1 : 0;
}

int log_param_get(SystemLogConf *out) {
  if (out == nullptr) return -1;
  int plevel = 0, wlevel = 0, max_size = 0;
  log_upload_callback cb = nullptr;
  utils_log_param_get(&plevel, &wlevel, &max_size, &cb);
  out->plevel = plevel;
  out->wlevel = wlevel;
  out->max_size = max_size;
  out->callback = cb;
  return 0;
}

// The logger takes the new values first, on every call; the record is saved only when a level or
// the size differs from what is stored. The force and callback fields reach the logger but are not
// kept in the record.
int log_param_set(const SystemLogConf *in) {
  if (in == nullptr) return -1;
  utils_log_param_set(in->plevel, in->wlevel, in->max_size, in->force, in->callback);
  SystemLogParam &log = system_param_record().log;
  // The record holds unsigned fields, so the values are converted before comparing. A level of -1
  // is stored as 4294967295 and still compares equal the next time.
  const auto plevel = static_cast<uint32_t>(in->plevel), wlevel = static_cast<uint32_t>(in->wlevel),
             max_size = static_cast<uint32_t>(in->max_size);
  if (log.plevel == plevel && log.wlevel == wlevel && log.max_size == max_size) return 0;
  log.plevel = plevel;
  log.wlevel = wlevel;
  log.max_size = max_size;
  system_param_save(&system_param_record());
  return 0;
}

// arg points to a variable that holds the callback; it is not the callback itself. memcpy reads
// the pointer out without relying on the type or alignment of the caller's storage. A null
// callback inside is passed on as it is.
int btn_callback_register(void *arg) {
  if (arg == nullptr) return -1;
  SystemBtnCallback cb = nullptr;
  std::memcpy(&cb, arg, sizeof cb);
  btn_handle_callback_register(cb);
  return 0;
}

// Writes a result of whatever type the getter returns as the int32_t that callers of these
// commands supply.
template <typename T>
int out_int(void *arg, T value) {
  if (arg == nullptr) return -1;
  *static_cast<int32_t *>(arg) = static_cast<int32_t>(value);
  return 0;
}

}  // namespace

// Sends the whole code range to one function, so a code in it without a case of its own still
// arrives there and gets -1 from the default branch.
int system_cmd_register() {
  for (int code = SDK_CMD_SYSTEM_FIRST; code <= SDK_CMD_SYSTEM_LAST; ++code) sdk_cmd_register(code, system_cmd_impl, 1);
  return 0;
}

// The code alone decides what arg points to, and the casts cannot check it: the caller must pass
// the structure that belongs to the code. Null is rejected either in the case itself or in the
// typed helpers above; the param getters and setters receive arg unchecked.
int system_cmd_impl(int code, void *arg) {
  switch (code) {
    case SDK_CMD_SYSTEM_INIT:
      return system_handle_init(static_cast<const SystemInitArg *>(arg));
    case SDK_CMD_SYSTEM_UNINIT:
      return system_handle_uninit();
    case SDK_CMD_SYSTEM_START:
      return system_handle_start();
    case SDK_CMD_SYSTEM_STOP:
      return system_handle_stop();
    case SDK_CMD_SYSTEM_DEVICE_PARAM_SET:
      return system_handle_param_set(SYSTEM_PARAM_DEVICE_SET, arg);
    case SDK_CMD_SYSTEM_DEVICE_PARAM_GET:
      return system_handle_param_get(SYSTEM_PARAM_DEVICE_GET, arg);
    case SDK_CMD_SYSTEM_ABILITY_PARAM_GET:
      return system_handle_param_get(SYSTEM_PARAM_ABILITY_GET, arg);
    case SDK_CMD_SYSTEM_IRCUT_PARAM_GET:
      return system_handle_param_get(SYSTEM_PARAM_IRCUT_GET, arg);
    case SDK_CMD_SYSTEM_IRCUT_PARAM_SET:
      return system_handle_param_set(SYSTEM_PARAM_IRCUT_SET, arg);
    case SDK_CMD_SYSTEM_BTN_CALLBACK_REGISTER:
      return btn_callback_register(arg);
    case SDK_CMD_SYSTEM_UPGRADE_INIT:
      if (arg == nullptr) return -1;
      return upgrade_handle_init(static_cast<char *>(arg));
    case SDK_CMD_SYSTEM_UPGRADE_START:
      LOG_I("SDK_CMD_SYSTEM_UPGRADE_START");
      return upgrade_handle_start();
    case SDK_CMD_SYSTEM_NTP_CONF_GET:
      return system_handle_param_get(SYSTEM_PARAM_TIME_GET, arg);
    case SDK_CMD_SYSTEM_NTP_CONF_SET:
      return system_handle_param_set(SYSTEM_PARAM_TIME_SET, arg);
    case SDK_CMD_SYSTEM_NTP_SYNC_IMMEDIATELY:
      return ntp_handle_sync_immediately();
    case SDK_CMD_SYSTEM_NTP_SYNC_CHECK:
      // Turns a count into a yes or no: 0 once at least one sync is counted, otherwise -1.
      return ntp_handle_sync_times() > 0 ? 0 : -1;
    case SDK_CMD_SYSTEM_TIME_SET:
      if (arg == nullptr) return -1;
      // Read as signed and handed on as unsigned with the same 32 bits, so -1 becomes 4294967295.
      return ntp_handle_set_time(static_cast<uint32_t>(*static_cast<const int32_t *>(arg)));
    case SDK_CMD_SYSTEM_PTZ_TURN_CMD:
      return ptz_turn_cmd(static_cast<const SystemPtzCmd *>(arg));
    case SDK_CMD_SYSTEM_PTZ_TURN_STATUS:
      return ptz_turn_status(static_cast<int32_t *>(arg));
    case SDK_CMD_SYSTEM_PTZ_CONF_GET:
      return system_handle_param_get(SYSTEM_PARAM_PTZ_GET, arg);
    case SDK_CMD_SYSTEM_PTZ_CONF_SET:
      return system_handle_param_set(SYSTEM_PARAM_PTZ_SET, arg);
    case SDK_CMD_SYSTEM_PTZ_PLACE_GET:
      return ptz_place_get(static_cast<SystemPtzPlace *>(arg));
    case SDK_CMD_SYSTEM_TFCARD_DO_FORMAT:
      return tfcard_do_format();
    case SDK_CMD_SYSTEM_TFCARD_MOUNT_STATE_GET:
      return out_int(arg, is_card_mount());
    case SDK_CMD_RECORD_STORAGE_INFO_GET:
      return storage_info_get(static_cast<SystemStorageInfo *>(arg));
    case SDK_CMD_SYSTEM_TFCARD_SELF_CHECK:
      return tfcard_handle_self_check();
    // These codes are recognised but not supported; they fail without the error line that an
    // unknown code writes.
    case SDK_CMD_SYSTEM_CURRENT_TEMPERATURE_GET:
    case SDK_CMD_SYSTEM_PARAM_TYPE12_GET:
    case SDK_CMD_SYSTEM_PARAM_TYPE11_GET:
    case SDK_CMD_SYSTEM_PARAM_TYPE10_SET:
      return -1;
    case SDK_CMD_SYSTEM_COLOR_NIGHT_STATE_GET:
      if (arg == nullptr) return -1;
      return ircut_handle_color_night_state_get(static_cast<int *>(arg));
    case SDK_CMD_SYSTEM_IRCUT_STATE_GET:
      return system_handle_param_get(SYSTEM_PARAM_IRCUT_STATE_GET, arg);
    case SDK_CMD_SYSTEM_CPU_INFO_GET:
      return system_handle_param_get(SYSTEM_PARAM_CPU_GET, arg);
    case SDK_CMD_SYSTEM_MEMORY_INFO_GET:
      return system_handle_param_get(SYSTEM_PARAM_MEMORY_GET, arg);
    case SDK_CMD_SYSTEM_PTZ_SELF_CHECK_STATUS_GET:
      return system_handle_param_get(SYSTEM_PARAM_PTZ_SELF_CHECK_GET, arg);
    case SDK_CMD_SYSTEM_LOG_PARAM_GET:
      return log_param_get(static_cast<SystemLogConf *>(arg));
    case SDK_CMD_SYSTEM_LOG_PARAM_SET:
      return log_param_set(static_cast<const SystemLogConf *>(arg));
    case SDK_CMD_SYSTEM_REBOOT:
      // Does not return: it ends the process with _exit, so control cannot run on into the reset
      // case below.
      all_module_restart();
    case SDK_CMD_SYSTEM_RESET:
      return system_module_reset();
    default:
      LOG_E("unknow cmd:%d", code);
      return -1;
  }
}
