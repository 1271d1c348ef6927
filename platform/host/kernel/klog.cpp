// printk and the kernel log, fault injection, live-object counts, call trace,
// and the module loader.
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "device_root.h"
#include "host_kernel.h"
#include "kernel_internal.h"

extern "C" {
#include <linux/device.h>
#include <linux/kernel.h>
}

namespace camd::kernel {
namespace {

// Keeps one process-wide record of what the emulated kernel does: log lines, planned failures,
// hooks, live-object counts, the call trace and the loaded modules. Kernel calls report through
// should_fail, live_add and trace, while the public functions hand out copies of the record or
// reset parts of it. Messages from printk and the dev_ functions end in log_message, which stores
// them and, on the host, also appends them to a file. The mutex is not recursive, so hooks, module
// init and module exit run with it released and may call back into these functions.
struct State {
  std::mutex mu;
  std::vector<LogLine> log;
  std::map<std::string, int> fail_at;  // call -> calls left until it fails
  std::map<std::string, std::function<void()>> hooks;  // call -> run on each call
  std::map<std::string, int> live;
  std::vector<std::string> trace;
  std::map<std::string, void (*)()> modules;
  int open_files = 0;
};

State &state() {
  static State *s = new State;  // outlives every static destructor
  return *s;
}

}  // namespace

namespace internal {

// Runs the hook first and then counts down the planned failure, so a hook can itself arrange for
// this very call to fail. With fail_at at 3, two calls return false (3 to 2, 2 to 1) and the third
// returns true and drops the entry, after which calls succeed again.
bool should_fail(const char *call) {
  State &s = state();
  std::function<void()> hook;
  {
    std::lock_guard lock(s.mu);
    auto h = s.hooks.find(call);
    if (h != s.hooks.end()) hook = h->second;
  }
  if (hook) hook();
  std::lock_guard lock(s.mu);
  auto it = s.fail_at.find(call);
  if (it == s.fail_at.end()) return false;
  if (--it->second > 0) return false;
  s.fail_at.erase(it);
  return true;
}

void live_add(const char *kind, int delta) {
  State &s = state();
  std::lock_guard lock(s.mu);
  int &n = s.live[kind];
  n += delta;
  // A kind whose count is back at zero disappears, so an empty map means that nothing is
  // outstanding.
  if (n == 0) s.live.erase(kind);
}

void trace(const std::string &entry) {
  State &s = state();
  std::lock_guard lock(s.mu);
  s.trace.push_back(entry);
}

// Hands out a reference without taking the lock; the misc-device code changes the count under its
// own files_mu.
int &open_files() { return state().open_files; }

}  // namespace internal

std::vector<LogLine> log_lines() {
  std::lock_guard lock(state().mu);
  return state().log;
}

std::string log_text() {
  std::lock_guard lock(state().mu);
  std::string all;
  for (const auto &l : state().log) all += l.text;
  return all;
}

void log_clear() {
  std::lock_guard lock(state().mu);
  state().log.clear();
}

void fail_call(const std::string &name, int nth) {
  std::lock_guard lock(state().mu);
  // Anything below 1 is raised to 1, which makes the next call fail.
  state().fail_at[name] = nth < 1 ? 1 : nth;
}

void clear_failures() {
  std::lock_guard lock(state().mu);
  state().fail_at.clear();
  state().hooks.clear();
}

void on_call(const std::string &name, std::function<void()> fn) {
  std::lock_guard lock(state().mu);
  state().hooks[name] = std::move(fn);
}

std::map<std::string, int> live_objects() {
  std::lock_guard lock(state().mu);
  return state().live;
}

std::vector<std::string> call_trace() {
  std::lock_guard lock(state().mu);
  return state().trace;
}

void call_trace_clear() {
  std::lock_guard lock(state().mu);
  state().trace.clear();
}

int insmod(const std::string &name, int (*init)(), void (*exit)()) {
  {
    std::lock_guard lock(state().mu);
    if (state().modules.count(name) != 0) return -EEXIST;
  }
  int rc = init();
  if (rc != 0) return rc;
  std::lock_guard lock(state().mu);
  // Recorded only after init returned 0, so a failed init leaves no entry and the same name can be
  // tried again.
  state().modules[name] = exit;
  return 0;
}

int rmmod(const std::string &name) {
  void (*exit)() = nullptr;
  {
    std::lock_guard lock(state().mu);
    auto it = state().modules.find(name);
    if (it == state().modules.end()) return -ENOENT;
    if (state().open_files > 0) return -EBUSY;
    exit = it->second;
    // Erased before exit runs, so a second rmmod of this name gets -ENOENT instead of running exit
    // twice.
    state().modules.erase(it);
  }
  if (exit != nullptr) exit();
  return 0;
}

bool module_loaded(const std::string &name) {
  std::lock_guard lock(state().mu);
  return state().modules.count(name) != 0;
}

}  // namespace camd::kernel

namespace {

int log_message(std::string text) {
  // A leading byte 1 followed by a digit from 0 to 7 sets the level and is cut off: with digit 3
  // and text "x", the log gets level 3 and "x". Text without such a prefix is logged at level 4.
  int level = 4;
  if (text.size() >= 2 && text[0] == '\001' && text[1] >= '0' && text[1] <= '7') {
    level = text[1] - '0';
    text.erase(0, 2);
  }
  {
    auto &s = camd::kernel::state();
    std::lock_guard lock(s.mu);
    s.log.push_back({level, text});
  }
  if (camd::on_host()) {
    std::ofstream out(camd::root_path("/var/log/kern.log"), std::ios::app);
    if (out) out << '<' << level << '>' << text;
  }
  return static_cast<int>(text.size());
}

std::string format(const char *fmt, va_list ap) {
  char buf[1024];
  // At most 1023 characters fit beside the terminator and the rest of a longer message is cut; a
  // formatting error gives an empty string.
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  return n < 0 ? std::string() : std::string(buf);
}

int dev_vprintk(const char *level, const struct device *dev, const char *fmt, va_list ap) {
  // The level has to come first, because log_message looks for the prefix only at the start of the
  // text.
  std::string text = level != nullptr ? level : "";
  text += std::string(dev_driver_string(dev)) + " " + dev_name(dev) + ": ";
  text += format(fmt, ap);
  return log_message(text);
}

}  // namespace

extern "C" {

int printk(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = format(fmt, ap);
  va_end(ap);
  return log_message(text);
}

const char *dev_name(const struct device *dev) {
  // init_name wins over host_name, which platform_device_register fills with the name and id of
  // the device.
  if (dev->init_name != nullptr) return dev->init_name;
  return dev->host_name != nullptr ? dev->host_name : "";
}

// try_probe sets host_driver before it calls probe, so messages logged during probe already carry
// the driver's name.
const char *dev_driver_string(const struct device *dev) {
  return dev->host_driver != nullptr ? dev->host_driver : "platform";
}

int dev_printk(const char *level, const struct device *dev, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = dev_vprintk(level, dev, fmt, ap);
  va_end(ap);
  return n;
}

// C variadic arguments cannot be passed on to dev_printk, so each generated function opens its own
// va_list and calls dev_vprintk.
#define HOST_DEV_LEVEL(name, level)                               \
  int name(const struct device *dev, const char *fmt, ...) {      \
    va_list ap;                                                   \
    va_start(ap, fmt);                                            \
    int n = dev_vprintk(level, dev, fmt, ap);                     \
    va_end(ap);                                                   \
    return n;                                                     \
  }
HOST_DEV_LEVEL(dev_err, KERN_ERR)
HOST_DEV_LEVEL(dev_warn, KERN_WARNING)
HOST_DEV_LEVEL(dev_notice, KERN_NOTICE)
HOST_DEV_LEVEL(_dev_info, KERN_INFO)

}  // extern "C"
