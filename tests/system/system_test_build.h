#pragma once
// The build identity of the default start-up record, as the system module makes
// it at INIT.
#include <cstdio>

#include "system_param_types.h"

inline SystemBuildInfo test_build_info() {
  SystemBuildInfo b{};
  b.wt = 1;
  b.wlog_level = 1;
  b.plog_level = 4;
  std::snprintf(b.dev_type, sizeof b.dev_type, "E_801");
  std::snprintf(b.model_id, sizeof b.model_id, "QX4410B");
  std::snprintf(b.version, sizeof b.version, "051057");
  std::snprintf(b.hardware, sizeof b.hardware, "R07K22P09V05");
  return b;
}
