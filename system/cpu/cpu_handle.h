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

// CPU load in percent over about one second (blocks that long); 0.
int cpu_handle_info_get(double *load);
// Memory figures; 0 or -1.
int system_memory_info_get(SystemMemInfo *info);
