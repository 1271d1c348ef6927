// Placeholder until the NTP service is built: every entry point succeeds and no
// clock is ever set.
#include "ntp_handle.h"

int ntp_handle_init(SystemNtpConf *conf) { return conf == nullptr ? -1 : 0; }
int ntp_handle_start() { return 0; }
int ntp_handle_stop() { return 0; }
int ntp_handle_uninit() { return 0; }
int ntp_handle_sync_immediately() { return 0; }
int ntp_handle_sync_times() { return 0; }
int ntp_handle_set_time(uint32_t) { return 0; }
int system_handle_timezone_set(int32_t) { return 0; }
