#pragma once
// Shared bookkeeping of the host kernel's parts (not for drivers or models).
#include <pthread.h>

#include <functional>
#include <string>

namespace camd::kernel::internal {

// True when an armed failure for this call is due now (fail_call).
bool should_fail(const char *call);
void live_add(const char *kind, int delta);
void trace(const std::string &entry);
// The number of device-node files open on misc devices (for rmmod).
int &open_files();

// Interrupts off on this thread (host_local_irq_disable not yet undone).
bool irqs_off_here();
// An interrupt was raised that this thread takes: take_raised_irqs() runs
// when its interrupts come on, or at irq_take_owed().
void irq_owed_here();
// Whether this thread owes such an interrupt with its interrupts on (and no
// longer owes it).
bool irq_owed_taken_here();
// Runs `wake` now, or as interrupts come on when they are off here.
void wake_when_irqs_on(std::function<void()> wake);
// Interrupts off without waiting: false while another thread has them off.
bool irq_try_disable();
// Runs the raised interrupts' handlers on this thread when nothing else
// runs one, else leaves them to the interrupt thread (gpio_irq.cpp).
void take_raised_irqs();

// Names the calling thread as ps and /proc/PID/task show it (cut to the 15
// characters a thread name keeps), so the kernel's threads can be told apart
// from the program's.
inline void name_this_thread(const std::string &name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace camd::kernel::internal
