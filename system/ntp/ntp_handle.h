#pragma once
// NTP time and time zone service of the system module: an SNTP client on the
// "ntp" thread, direct clock settings, and the time-zone file "/etc/TZ".
// Reads the time section of SystemParam live.
#include <cstdint>

#include "system_param_types.h"

// Keeps the section pointer, requests a sync and writes the time zone; -1 for NULL.
int ntp_handle_init(SystemNtpConf *conf);
// Starts the "ntp" thread; 0 or -1.
int ntp_handle_start();
// Joins the thread; 0.
int ntp_handle_stop();
// Stops and clears the whole handle; 0.
int ntp_handle_uninit();
// Requests a sync at the next tick; 0.
int ntp_handle_sync_immediately();
// Count of successful clock settings (SNTP or ntp_handle_set_time).
int ntp_handle_sync_times();
// Sets the clock to UTC seconds and counts it as a successful setting; 0.
int ntp_handle_set_time(uint32_t seconds);
// Writes the POSIX zone string of zone (seconds east of UTC) to "/etc/TZ"; 0.
int system_handle_timezone_set(int32_t zone);
