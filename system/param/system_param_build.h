#pragma once
// The loader's own copy of the build info, from which the defaults are made.
// Internal to the parameter store.
#include "system_param_types.h"

void system_param_build_keep(const SystemBuildInfo &build);
const SystemBuildInfo &system_param_build();
