#pragma once
// CPU load and memory figures of the system module.
#include <cstdint>

// Argument of SDK_CMD_SYSTEM_MEMORY_INFO_GET: the figures of sysinfo, unscaled.
struct SystemMemInfo {
  uint32_t totalram;
  uint32_t freeram;
  uint32_t sharedram;
  uint32_t bufferram;
  uint32_t totalswap;
  uint32_t freeswap;
};
static_assert(sizeof(SystemMemInfo) == 24);

// One reading of the first line of "/proc/stat".
struct cpu_stat_sample {
  char name[20];
  uint32_t user;
  uint32_t nice;
  uint32_t system;
  uint32_t idle;
  uint32_t iowait;
  uint32_t irq;
  uint32_t softirq;
};

// CPU load in percent over about one second (blocks that long); 0. -1 when
// "/proc/stat" cannot be read.
int cpu_handle_info_get(double *load);
// Memory figures; 0 or -1.
int system_memory_info_get(SystemMemInfo *info);

// Reads the first line of "/proc/stat"; 0, or -1 when it cannot be read.
int cpu_stat_read(cpu_stat_sample *out);
// Load in percent between two samples: 100 - 100 x idle time / all time; 0
// when no time passed between them.
double cpu_load_between(const cpu_stat_sample &first, const cpu_stat_sample &second);
