#pragma once
// The module life-cycle steps that the start-up sends over the buses and the
// process's termination exclude each other. The termination runs on a thread
// of its own while the start-up thread may still be bringing modules up; once
// it has begun, no further step starts (the start-up thread waits for the
// process's end instead), and it takes the modules down only after the step
// in progress has ended, never beside it.
#include <chrono>
#include <functional>

namespace camd {

// Runs step, named name, unless the termination has begun. Once it has, the
// calling thread never returns: it waits for the process to end.
void lifecycle_step(const char *name, const std::function<void()> &step);

// The termination begins: from now on no step starts. Waits up to limit for
// the step in progress (if any) to end; false when it is still running then.
bool lifecycle_terminate(std::chrono::milliseconds limit);

// Whether the termination has begun.
bool lifecycle_terminating();

// For tests: called inside the gate with the step's name before each step
// runs (done false) and after it (done true). Empty: nothing.
void lifecycle_set_step_hook(std::function<void(const char *name, bool done)> hook);

}  // namespace camd
