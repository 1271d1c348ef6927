// Requests the system module carries out: the clock and the deletion of the
// pairing (which reboots).
#include "commands/set_system_time.pb-c.h"
#include "nvr_cmd_util.h"
#include "nvr_handlers.h"
#include "nvr_tx.h"
#include "system_cmd.h"
#include "utils_log.h"

int NVR_cmd_sync_time(const uint8_t *body, int body_len, uint8_t *, int) {
  LOG_W("sync time");
  auto m = nvr_unpack<Kelvano__Messages__SetSystemTime>(kelvano__messages__set_system_time__descriptor, body, body_len);
  if (!m) return 0;
  LOG_I("time_zone:%d utc_time:%llu", m->time_zone, static_cast<unsigned long long>(m->utc_time));
  // The clock takes 32-bit UTC seconds; the time zone (hours east of UTC) is
  // not applied, and one that no place uses is said to be refused.
  if (m->has_time_zone && !system_zone_ok(int64_t{m->time_zone} * 3600))
    LOG_W("time_zone:%d refused: out of -12..14", m->time_zone);
  int32_t utc = static_cast<int32_t>(static_cast<uint32_t>(m->utc_time));
  SDK_Cmd_Impl(SDK_CMD_SYSTEM_TIME_SET, &utc);
  return 0;
}

int NVR_cmd_Delete_Pairing(const uint8_t *, int, uint8_t *, int) {
  LOG_W("NVR_cmd_Delete_Pairing reboot system !");
  g_NVR_tx_interface.delete_pairing();
  SDK_Cmd_Impl(SDK_CMD_SYSTEM_REBOOT, nullptr);
  return 0;
}
