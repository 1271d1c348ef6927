// CPU load from two samples of the kernel's counters a second apart, and the
// memory figures of sysinfo.
#include "cpu_handle.h"

#include <sys/sysinfo.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "device_root.h"
#include "utils_log.h"

namespace {

// Derives CPU load from the kernel's running counters and copies the memory figures of sysinfo.
// cpu_handle_info_get reads a sample, sleeps one second and reads another; cpu_load_between then
// compares the growth of the idle counter with the growth of this sum. The counters run from boot,
// so a single sample says nothing about the current load.
uint32_t total(const cpu_stat_sample &s) {
  return s.user + s.nice + s.system + s.idle + s.iowait + s.irq + s.softirq;
}

}  // namespace

int cpu_stat_read(cpu_stat_sample *out) {
  if (out == nullptr) return -1;
  std::FILE *f = std::fopen(camd::root_path("/proc/stat").c_str(), "r");
  if (f == nullptr) {
    LOG_E("fopen: %s", std::strerror(errno));
    return -1;
  }
  cpu_stat_sample s{};
  // The limit of 19 characters leaves room for the terminating zero in the 20-byte name.
  int n = std::fscanf(f, "%19s %u %u %u %u %u %u %u", s.name, &s.user, &s.nice, &s.system, &s.idle, &s.iowait,
                      &s.irq, &s.softirq);
  std::fclose(f);
  // The name and seven counters make eight conversions. The caller's sample is written only after
  // this check, so a failure leaves it unchanged.
  if (n != 8) {
    LOG_E("/proc/stat: unexpected first line");
    return -1;
  }
  *out = s;
  return 0;
}

double cpu_load_between(const cpu_stat_sample &first, const cpu_stat_sample &second) {
  // Unsigned differences stay right across a counter wrap.
  uint32_t all = total(second) - total(first);
  // Two samples with equal sums would otherwise divide by zero.
  if (all == 0) return 0;
  uint32_t idle = second.idle - first.idle;
  // If 200 ticks passed and 150 were idle, the load is 25. Time in iowait is part of the sum but
  // not of idle, so it counts as load.
  return 100.0 - 100.0 * static_cast<double>(idle) / static_cast<double>(all);
}

int cpu_handle_info_get(double *load) {
  if (load == nullptr) return -1;
  cpu_stat_sample first{}, second{};
  if (cpu_stat_read(&first) != 0) return -1;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (cpu_stat_read(&second) != 0) return -1;
  *load = cpu_load_between(first, second);
  return 0;
}

int system_memory_info_get(SystemMemInfo *info) {
  if (info == nullptr) return -1;
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return -1;
  info->totalram = static_cast<uint32_t>(si.totalram);
  info->freeram = static_cast<uint32_t>(si.freeram);
  info->sharedram = static_cast<uint32_t>(si.sharedram);
  info->bufferram = static_cast<uint32_t>(si.bufferram);
  info->totalswap = static_cast<uint32_t>(si.totalswap);
  info->freeswap = static_cast<uint32_t>(si.freeswap);
  LOG_T("%lu %lu %lu %lu %lu %lu", static_cast<unsigned long>(info->totalram),
        static_cast<unsigned long>(info->freeram), static_cast<unsigned long>(info->sharedram),
        static_cast<unsigned long>(info->bufferram), static_cast<unsigned long>(info->totalswap),
        static_cast<unsigned long>(info->freeswap));
  return 0;
}
