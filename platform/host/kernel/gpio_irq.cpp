// GPIO lines, SoC pin functions, and the interrupt controller. Handlers run
// one at a time with interrupts off, as on the uniprocessor camera. An edge on
// a GPIO line is taken at once by the thread that drove it, as the camera's
// CPU takes an interrupt where it stands: when interrupts are on there and no
// other handler runs (while they are off there, as they come on again). Every
// other interrupt, and an edge that finds interrupts off elsewhere or a
// handler running, goes to the interrupt thread, which takes it as soon as it
// can. A model that drives a line under its own locks latches the edge and
// takes it once it has let them go (gpio_drive_latched, irq_take_owed). A
// GPIO handler thus runs on a device model's thread, so it must only hand
// work on (as vantrx's does), never wait for the device.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "host_kernel.h"
#include "kernel_internal.h"

extern "C" {
#include <linux/gpio.h>
#include <linux/interrupt.h>
#include <soc/gpio.h>
}

using camd::kernel::internal::irq_owed_here;
using camd::kernel::internal::irq_try_disable;
using camd::kernel::internal::irqs_off_here;
using camd::kernel::internal::live_add;
using camd::kernel::internal::name_this_thread;
using camd::kernel::internal::should_fail;
using camd::kernel::internal::trace;

namespace camd::kernel {
namespace {

struct Line {
  int level = 1;  // inputs float high (pull-ups)
  bool output = false;
  std::string owner;
  std::vector<std::function<void(int)>> listeners;
};

struct Action {
  irq_handler_t handler;
  irq_handler_t thread_fn;
  unsigned long flags;
  std::string name;
  void *dev_id;
};

struct Controller {
  std::mutex mu;
  std::condition_variable cv;       // interrupts for the interrupt thread
  std::condition_variable idle_cv;  // a handler ended
  std::map<unsigned, Line> lines;
  std::map<std::pair<int, int>, int> pin_funcs;
  std::map<unsigned, std::vector<Action>> actions;
  std::deque<unsigned> raised;
  bool busy = false;  // a handler runs (on the interrupt thread or where raised)

  static Controller &get() {
    static Controller *c = [] {
      auto *ctl = new Controller;
      std::thread([ctl] {
        name_this_thread("irq");
        ctl->loop();
      }).detach();
      return ctl;
    }();
    return *c;
  }

  // Runs the handlers of the oldest raised interrupt with interrupts off (the
  // caller has turned them off), then turns them on. Called with mu held and
  // busy set; returns with mu held and busy clear.
  void run_front(std::unique_lock<std::mutex> &lock) {
    unsigned irq = raised.front();
    raised.pop_front();
    std::vector<Action> acts = actions[irq];
    lock.unlock();
    std::vector<Action> wake;
    for (auto &a : acts) {
      irqreturn_t r = a.handler != nullptr ? a.handler(static_cast<int>(irq), a.dev_id) : IRQ_WAKE_THREAD;
      if (r == IRQ_WAKE_THREAD && a.thread_fn != nullptr) wake.push_back(a);
    }
    host_local_irq_enable();
    for (auto &a : wake) a.thread_fn(static_cast<int>(irq), a.dev_id);
    lock.lock();
    busy = false;
    idle_cv.notify_all();
  }

  void loop() {
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return !raised.empty() && !busy; });
      busy = true;
      lock.unlock();
      host_local_irq_disable();
      lock.lock();
      run_front(lock);
    }
  }

  // Takes the raised interrupts on this thread while it can: nothing else
  // runs a handler and no other thread has interrupts off. What is left goes
  // to the interrupt thread. Called with mu held.
  void take_here(std::unique_lock<std::mutex> &lock) {
    while (!raised.empty()) {
      if (busy || !irq_try_disable()) {
        cv.notify_all();
        return;
      }
      busy = true;
      run_front(lock);
    }
  }

  // An edge of a GPIO line (mu held): taken here now, or owed by this thread.
  void edge_locked(unsigned irq, std::unique_lock<std::mutex> &lock, bool now) {
    raised.push_back(irq);
    if (irqs_off_here() || !now) {
      irq_owed_here();
    } else {
      take_here(lock);
    }
  }

  // Called with mu held.
  void raise_locked(unsigned irq) {
    raised.push_back(irq);
    cv.notify_all();
  }
};

bool edge_matches(unsigned long flags, int from, int to) {
  if (from == to) return false;
  unsigned long t = flags & (IRQF_TRIGGER_RISING | IRQF_TRIGGER_FALLING | IRQF_TRIGGER_HIGH | IRQF_TRIGGER_LOW);
  if (t == 0) t = IRQF_TRIGGER_FALLING | IRQF_TRIGGER_RISING;
  if (to == 0 && (t & (IRQF_TRIGGER_FALLING | IRQF_TRIGGER_LOW))) return true;
  if (to == 1 && (t & (IRQF_TRIGGER_RISING | IRQF_TRIGGER_HIGH))) return true;
  return false;
}

}  // namespace

void gpio_on_output(unsigned gpio, std::function<void(int level)> listener) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  c.lines[gpio].listeners.push_back(std::move(listener));
}

void gpio_remove_listeners(unsigned gpio) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  c.lines[gpio].listeners.clear();
}

namespace {

void drive(unsigned gpio, int level, bool take_now) {
  auto &c = Controller::get();
  std::unique_lock lock(c.mu);
  Line &l = c.lines[gpio];
  level = level ? 1 : 0;
  int old = l.level;
  if (l.output) return;  // the SoC drives it
  l.level = level;
  unsigned irq = kGpioIrqBase + gpio;
  auto it = c.actions.find(irq);
  if (it == c.actions.end() || it->second.empty()) return;
  if (edge_matches(it->second.front().flags, old, level)) c.edge_locked(irq, lock, take_now);
}

}  // namespace

void gpio_drive(unsigned gpio, int level) { drive(gpio, level, true); }

void gpio_drive_latched(unsigned gpio, int level) { drive(gpio, level, false); }

void irq_take_owed() {
  if (internal::irq_owed_taken_here()) internal::take_raised_irqs();
}

int gpio_level(unsigned gpio) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  return c.lines[gpio].level;
}

bool gpio_is_output(unsigned gpio) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  return c.lines[gpio].output;
}

std::string gpio_owner(unsigned gpio) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  return c.lines[gpio].owner;
}

int pin_function(int port, int pin) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  auto it = c.pin_funcs.find({port, pin});
  return it == c.pin_funcs.end() ? -1 : it->second;
}

void raise_irq(unsigned irq) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  c.raise_locked(irq);
}

void irq_sync() {
  auto &c = Controller::get();
  std::unique_lock lock(c.mu);
  c.idle_cv.wait(lock, [&] { return c.raised.empty() && !c.busy; });
}

namespace internal {

void take_raised_irqs() {
  auto &c = Controller::get();
  std::unique_lock lock(c.mu);
  c.take_here(lock);
}

}  // namespace internal

bool irq_requested(unsigned irq) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  auto it = c.actions.find(irq);
  return it != c.actions.end() && !it->second.empty();
}

}  // namespace camd::kernel

using camd::kernel::Controller;

extern "C" {

int gpio_request(unsigned gpio, const char *label) {
  if (!gpio_is_valid(static_cast<int>(gpio))) return -EINVAL;
  if (should_fail("gpio_request")) return -EBUSY;
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  auto &l = c.lines[gpio];
  if (!l.owner.empty()) return -EBUSY;
  l.owner = (label != nullptr && *label != '\0') ? label : "?";
  live_add("gpio", 1);
  trace("gpio_request " + std::to_string(gpio));
  return 0;
}

void gpio_free(unsigned gpio) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  auto &l = c.lines[gpio];
  if (l.owner.empty()) return;
  l.owner.clear();
  live_add("gpio", -1);
  trace("gpio_free " + std::to_string(gpio));
}

int gpio_direction_input(unsigned gpio) {
  if (!gpio_is_valid(static_cast<int>(gpio))) return -EINVAL;
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  c.lines[gpio].output = false;
  return 0;
}

int gpio_direction_output(unsigned gpio, int value) {
  if (!gpio_is_valid(static_cast<int>(gpio))) return -EINVAL;
  {
    auto &c = Controller::get();
    std::lock_guard lock(c.mu);
    c.lines[gpio].output = true;
  }
  gpio_set_value(gpio, value);
  return 0;
}

int gpio_get_value(unsigned gpio) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  return c.lines[gpio].level;
}

void gpio_set_value(unsigned gpio, int value) {
  std::vector<std::function<void(int)>> listeners;
  value = value ? 1 : 0;
  {
    auto &c = Controller::get();
    std::lock_guard lock(c.mu);
    auto &l = c.lines[gpio];
    if (!l.output) return;
    l.level = value;
    listeners = l.listeners;
  }
  for (auto &f : listeners) f(value);
}

int gpio_export(unsigned, bool) { return 0; }
void gpio_unexport(unsigned) {}

int gpio_to_irq(unsigned gpio) {
  if (!gpio_is_valid(static_cast<int>(gpio))) return -EINVAL;
  return static_cast<int>(camd::kernel::kGpioIrqBase + gpio);
}

int jzgpio_set_func(enum gpio_port port, enum gpio_function func, unsigned long pins) {
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  for (int pin = 0; pin < 32; ++pin) {
    if (pins & (1UL << pin)) c.pin_funcs[{static_cast<int>(port), pin}] = static_cast<int>(func);
  }
  return 0;
}

int request_threaded_irq(unsigned int irq, irq_handler_t handler, irq_handler_t thread_fn, unsigned long flags,
                         const char *name, void *dev_id) {
  if (should_fail("request_irq")) return -EBUSY;
  auto &c = Controller::get();
  std::lock_guard lock(c.mu);
  auto &list = c.actions[irq];
  if (!list.empty() && (!(flags & IRQF_SHARED) || !(list.front().flags & IRQF_SHARED))) return -EBUSY;
  list.push_back({handler, thread_fn, flags, name != nullptr ? name : "", dev_id});
  live_add("irq", 1);
  trace("request_irq " + std::to_string(irq));
  return 0;
}

void free_irq(unsigned int irq, void *dev_id) {
  auto &c = Controller::get();
  std::unique_lock lock(c.mu);
  auto &list = c.actions[irq];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->dev_id == dev_id) {
      list.erase(it);
      live_add("irq", -1);
      trace("free_irq " + std::to_string(irq));
      break;
    }
  }
  // As synchronize_irq: a handler of this line that is running now ends first.
  c.idle_cv.wait(lock, [&] { return !c.busy; });
}

}  // extern "C"
