#pragma once
// The time client's state shared by its source files.
#include <atomic>
#include <cstdint>

#include "stop_thread.h"
#include "system_param_types.h"

struct NtpHandle {
  camd::StopThread thread;
  std::atomic<bool> sync_request{false};
  std::atomic<int> sync_times{0};          // successful clock settings
  std::atomic<int64_t> lasttimestamp{0};   // last time set by SNTP (0: none this run)
  SystemNtpConf *conf = nullptr;
};

NtpHandle &ntp_handle();

// One SNTP exchange with server (host name or address) and port; sets the
// clock from the reply. 0, or -1 when no usable reply came.
int ntp_sync_once(const char *server, int port);
