// Placeholder until the CPU and memory figures are built: nothing is measured.
#include "cpu_handle.h"

int cpu_handle_info_get(double *) { return 0; }
int system_memory_info_get(SystemMemInfo *) { return 0; }
