#pragma once
// Shared bookkeeping of the host kernel's parts (not for drivers or models).
#include <string>

namespace camd::kernel::internal {

// True when an armed failure for this call is due now (fail_call).
bool should_fail(const char *call);
void live_add(const char *kind, int delta);
void trace(const std::string &entry);
// The number of device-node files open on misc devices (for rmmod).
int &open_files();

}  // namespace camd::kernel::internal
