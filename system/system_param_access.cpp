// Parameter get and set keyed by type number. Every accepted set saves
// system.json, changed or not: after a reset removed the file, a set of the
// values already in force writes it again. A time zone or pan/tilt settings
// the board cannot run with are refused before anything is stored.
#include <cstring>

#include "cpu_handle.h"
#include "ircut_handle.h"
#include "ntp_handle.h"
#include "ptz_handle.h"
#include "system_handle.h"
#include "system_param.h"
#include "utils_log.h"

namespace {

// Copies src over dst and saves.
template <typename T>
void store(T &dst, const T &src) {
  // The caller may pass the record's own section back as the source. Copying a block onto itself
  // with memcpy is undefined, so only the copy is skipped; the save still runs.
  if (&dst != &src) std::memcpy(&dst, &src, sizeof(T));
  system_param_save(&system_param_record());
}

// Copies everything from mode to the end of the section, 44 - 4 = 40 bytes, so enable stays out of
// the exchanged record. The assertion stops the build when a field is added to one struct and not
// the other.
void ircut_conf_get(const SystemIrcutParam &p, SystemIrcutConf *c) {
  static_assert(sizeof(SystemIrcutConf) == sizeof(SystemIrcutParam) - offsetof(SystemIrcutParam, mode));
  std::memcpy(c, &p.mode, sizeof *c);
}

}  // namespace

// Any enable value other than 1 counts as disabled, and the pan/tilt service is then not asked at
// all.
int system_ptz_self_check_status() {
  if (system_param_record().ptz.enable != 1) return 1;
  return ptz_self_check_status_get() == 1 ? 1 : 0;
}

// The buffer is untyped, so its size must fit the type number: 704 bytes for the device section, 4
// for the self check. A number meant for setting, such as 1, ends in the default branch with -1.
int system_handle_param_get(int type, void *out) {
  if (out == nullptr) return -1;
  SystemParam &p = system_param_record();
  switch (type) {
    case SYSTEM_PARAM_DEVICE_GET:
      std::memcpy(out, &p.device, sizeof p.device);
      return 0;
    case SYSTEM_PARAM_ABILITY_GET:
      std::memcpy(out, &p.ability, sizeof p.ability);
      return 0;
    case SYSTEM_PARAM_TIME_GET:
      std::memcpy(out, &p.time, sizeof p.time);
      return 0;
    case SYSTEM_PARAM_IRCUT_GET:
      ircut_conf_get(p.ircut, static_cast<SystemIrcutConf *>(out));
      return 0;
    // This value, like CPU and memory below, comes from its service and not from the record, so
    // the service's own return code is passed on.
    case SYSTEM_PARAM_IRCUT_STATE_GET:
      return ircut_handle_state_get(static_cast<SystemIrcutState *>(out));
    case SYSTEM_PARAM_PTZ_GET:
      std::memcpy(out, &p.ptz, sizeof p.ptz);
      return 0;
    case SYSTEM_PARAM_CPU_GET:
      return cpu_handle_info_get(static_cast<double *>(out));
    case SYSTEM_PARAM_MEMORY_GET:
      return system_memory_info_get(static_cast<SystemMemInfo *>(out));
    case SYSTEM_PARAM_PTZ_SELF_CHECK_GET:
      *static_cast<int32_t *>(out) = system_ptz_self_check_status();
      return 0;
    default:
      return -1;
  }
}

int system_handle_param_set(int type, const void *in) {
  if (in == nullptr) return -1;
  SystemParam &p = system_param_record();
  switch (type) {
    case SYSTEM_PARAM_DEVICE_SET:
      store(p.device, *static_cast<const SystemDeviceInfo *>(in));
      return 0;
    case SYSTEM_PARAM_TIME_SET: {
      const auto *conf = static_cast<const SystemNtpConf *>(in);
      // The limits are inclusive: 50400 (UTC+14) passes, 50401 is refused with the record and the
      // file untouched.
      if (!system_zone_ok(conf->zone)) {
        LOG_E("time zone %d refused: out of %d..%d", conf->zone, SYSTEM_ZONE_MIN, SYSTEM_ZONE_MAX);
        return -1;
      }
      SystemNtpConf next = p.time;
      next.zone = conf->zone;
      next.ntp.port = conf->ntp.port;
      next.ntp.enable = conf->ntp.enable;
      next.ntp.refresh_time = conf->ntp.refresh_time;
      std::memcpy(next.ntp.server, conf->ntp.server, sizeof next.ntp.server);
      // A name that fills all 64 bytes loses its last character, so the stored server is always a
      // terminated string of at most 63.
      next.ntp.server[sizeof next.ntp.server - 1] = '\0';
      store(p.time, next);
      // Both calls come after the store because the services read their section live; earlier, the
      // sync could still use the old server.
      system_handle_timezone_set(p.time.zone);
      ntp_handle_sync_immediately();
      return 0;
    }
    case SYSTEM_PARAM_IRCUT_SET: {
      SystemIrcutParam next = p.ircut;
      // Starting from the current section keeps enable as it was; the caller's 40 bytes replace
      // the rest.
      std::memcpy(&next.mode, in, sizeof(SystemIrcutConf));
      store(p.ircut, next);
      return 0;
    }
    case SYSTEM_PARAM_PTZ_SET: {
      const auto *ptz = static_cast<const SystemPtzParam *>(in);
      if (!system_ptz_param_ok(*ptz)) {
        LOG_E("ptz settings refused: speed %u, steps %u x %u, each %u x %u beyond the motor", ptz->speed,
              ptz->h_total_step, ptz->v_total_step, ptz->h_each_step, ptz->v_each_step);
        return -1;
      }
      // The whole section is replaced, h_cur_pos and v_cur_pos included, so a caller changing one
      // setting must fill in the others from a get first.
      store(p.ptz, *ptz);
      return 0;
    }
    default:
      return -1;
  }
}

int system_ptz_param_save(SystemPtzParam *ptz) {
  if (ptz == nullptr) return -1;
  SystemParam &p = system_param_record();
  // The pan/tilt service usually hands its own section back.
  if (ptz != &p.ptz) std::memcpy(&p.ptz, ptz, sizeof p.ptz);
  system_param_save(&p);
  return 0;
}
