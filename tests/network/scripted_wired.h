#pragma once
// A wired layer whose link state the test sets, linked in place of the real
// one under the handle layer.
namespace scripted_wired {
// The state the layer reports from now on.
void set_state(int state);
// How many times the interface was taken down.
int disables();
}  // namespace scripted_wired
