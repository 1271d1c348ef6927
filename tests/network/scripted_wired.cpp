// The wired layer's entry points, answering from a state the test sets.
#include "scripted_wired.h"

#include <atomic>

#include "wired_handle.h"

namespace {
// Every state query answers from one atomic and every other call just reports success, so a test
// can change the link while another thread reads it. Both values belong to the process: the count
// of disables is never reset, and a state stays until the next set_state.
std::atomic<int> s_state{E_NETWORK_STATE_DISCONNECTED};
std::atomic<int> s_disables{0};
}  // namespace

namespace scripted_wired {
void set_state(int state) { s_state = state; }
int disables() { return s_disables; }
}  // namespace scripted_wired

int wired_handle_init() { return 0; }
int wired_handle_start() { return 0; }
int wired_handle_stop() { return 0; }
int wired_handle_uninit() { return 0; }
int wired_param_enable_set(int enable) {
  // Goes through wired_disable, so disables() counts this way of turning the interface off too.
  if (enable == 0) wired_disable();
  return 0;
}
int wired_param_state_get() { return s_state; }
int wire_param_connect_state_get(int *state) {
  *state = s_state;
  return 0;
}
int wired_param_all_get(wired_all_param *out) {
  *out = wired_all_param{};
  out->state = s_state;
  return 0;
}
int wired_param_dev_name_set(const char *) { return 0; }
int wired_enable() { return 0; }
int wired_disable() {
  s_disables++;
  return 0;
}
