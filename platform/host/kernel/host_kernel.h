#pragma once
// Host-only controls of the user-space kernel (platform/host/kernel): loading
// modules, the kernel log, fault injection, live-object counts, and the hooks
// through which board and device models (SSI controller, transceiver chip)
// attach to the kernel's register windows, GPIO lines, interrupts, clocks and
// DMA request lines. Driver code never includes this header.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace camd::kernel {

// ---- modules -------------------------------------------------------------
// Runs the module's init (insmod); 0 or its negative result. A module can be
// loaded once at a time.
int insmod(const std::string &name, int (*init)(), void (*exit)());
// Runs the module's exit. -ENOENT when not loaded, -EBUSY while one of its
// device nodes is open.
int rmmod(const std::string &name);
bool module_loaded(const std::string &name);

// ---- kernel log ----------------------------------------------------------
struct LogLine {
  int level;         // from a leading "<n>", 4 when none
  std::string text;  // the message without the level prefix
};
std::vector<LogLine> log_lines();
// All messages (without level prefixes) concatenated.
std::string log_text();
void log_clear();

// ---- platform bus ----------------------------------------------------------
// Writes the device's name ("vantrx_spi.0") to the driver's sysfs unbind file:
// the driver's remove runs and 0 is returned; -ENOENT when the driver has no
// such file (suppress_bind_attrs, or no such driver), -ENODEV when the device
// is not bound to it.
int sysfs_unbind(const std::string &driver, const std::string &device);
// True while a platform device or driver of that name is registered.
bool platform_registered(const std::string &name);

// ---- fault injection and accounting --------------------------------------
// The nth next call (counting from 1) of the named kernel call fails the way
// that call fails (NULL, an error pointer or a negative errno). Names:
// "kmalloc" (also kzalloc), "kfifo_alloc", "platform_device_register",
// "platform_driver_register", "ioremap", "misc_register",
// "request_irq", "gpio_request", "dma_request_channel", "dma_alloc_coherent",
// "clk_get", "alloc_workqueue", "proc_mkdir", "proc_create_data",
// "platform_get_resource", "platform_get_irq".
void fail_call(const std::string &name, int nth = 1);
void clear_failures();
// Runs fn (on the caller's thread, before the call does anything) each time
// the named kernel call is made; the names are those of fail_call. Lets a
// test act at a given point of a driver's set-up. Cleared by clear_failures.
void on_call(const std::string &name, std::function<void()> fn);
// Objects the kernel currently holds for drivers, by kind ("kmalloc",
// "kfifo", "ioremap", "misc", "irq", "gpio", "dma_chan", "dma_coherent",
// "clk", "workqueue", "timer", "proc"); kinds at 0 are left out.
std::map<std::string, int> live_objects();
// Every call of the tracked kernel calls so far, in order, with its first
// argument as text (used to check set-up and tear-down order): platform
// registration, ioremap/iounmap, clk_get/clk_put, misc_register/deregister,
// gpio_request/gpio_free, request_irq/free_irq, dma_request_channel/
// dma_release_channel, dma_alloc_coherent/dma_free_coherent (size),
// kfifo_alloc/kfifo_free (rounded size), alloc_workqueue/destroy_workqueue,
// proc_mkdir/proc_create_data/remove_proc_entry.
std::vector<std::string> call_trace();
void call_trace_clear();

// ---- signals ---------------------------------------------------------------
// A signal to a user thread while it is in a system call of the host kernel
// (open, ioctl, read, write, release of a device node): signal_pending() is
// true for it until the call returns, its interruptible sleeps end at once,
// and a call that ends with -ERESTARTSYS returns -EINTR. A thread outside the
// kernel handles the signal in user space: false, nothing happens.
bool send_signal(pthread_t thread);
// True while the thread sleeps in the kernel (semaphore, wait queue, msleep).
bool task_sleeping(pthread_t thread);

// ---- register windows ----------------------------------------------------
class RegisterWindow {
 public:
  virtual ~RegisterWindow() = default;
  virtual uint32_t read32(uint32_t offset) = 0;
  virtual void write32(uint32_t offset, uint32_t value) = 0;
};
// ioremap of a range inside [phys, phys + size) reaches window.
void map_window(uint64_t phys, uint64_t size, RegisterWindow *window);
void unmap_window(uint64_t phys);

// ---- GPIO and interrupts --------------------------------------------------
inline constexpr unsigned kGpioIrqBase = 256;  // gpio_to_irq(n) = kGpioIrqBase + n
// Called (on the caller's thread) whenever the driver sets an output line.
void gpio_on_output(unsigned gpio, std::function<void(int level)> listener);
// Drops every listener of the line (a board model going away).
void gpio_remove_listeners(unsigned gpio);
// A device model drives an input line; an edge that matches a requested
// interrupt's trigger raises it, and the interrupt is taken at once on this
// thread when interrupts are on here and nothing else runs a handler.
void gpio_drive(unsigned gpio, int level);
// As gpio_drive, but the interrupt of an edge waits for this thread's next
// irq_take_owed() (or for its interrupts to come on): a model that drives
// the line under its own locks takes it once it has let them go.
void gpio_drive_latched(unsigned gpio, int level);
void irq_take_owed();
int gpio_level(unsigned gpio);
bool gpio_is_output(unsigned gpio);
std::string gpio_owner(unsigned gpio);  // label of the request, "" when free
// The SoC pin function last set for (port, pin), -1 when never set.
int pin_function(int port, int pin);
// Raises an interrupt line (runs its handlers on the interrupt thread).
void raise_irq(unsigned irq);
// Waits until the interrupt thread has run everything raised so far.
void irq_sync();
bool irq_requested(unsigned irq);

// ---- procfs --------------------------------------------------------------
// The output of a proc file ("/proc/vantrx/info") generated now; the file
// under the device root is brought up to date as well. "" when no such entry.
std::string proc_read(const std::string &camera_path);

// ---- clocks --------------------------------------------------------------
void set_clock(const std::string &name, unsigned long rate_hz);
bool clock_enabled(const std::string &name);

// ---- DMA -----------------------------------------------------------------
// The device side of a DMA request line: what the channels of that request
// type write to and read from.
class DmaSlave {
 public:
  virtual ~DmaSlave() = default;
  virtual bool can_write() = 0;
  virtual void write(uint8_t byte) = 0;
  virtual bool can_read() = 0;
  virtual uint8_t read() = 0;
  // Moves up to `len` bytes that the device takes (gives) now, as the engine's
  // burst does; returns how many moved. These defaults go byte by byte; a
  // device overrides them to move a burst under one look at its state.
  virtual size_t write_some(const uint8_t *data, size_t len) {
    size_t n = 0;
    while (n < len && can_write()) write(data[n++]);
    return n;
  }
  virtual size_t read_some(uint8_t *data, size_t len) {
    size_t n = 0;
    while (n < len && can_read()) data[n++] = read();
    return n;
  }
};
// Offers `channels` DMA channels of the request type, served by slave.
void add_dma_slave(int request_type, DmaSlave *slave, int channels);
void remove_dma_slave(int request_type);
// Holds the bytes of the request type's transfers where they are (true) or
// lets them move again (false): a transfer in flight for as long as a test
// needs.
void dma_hold(int request_type, bool hold);
// Holds the completion callbacks of the request type's finished transfers
// (true): they stay scheduled, as a completion whose tasklet has not run yet,
// until let go (false).
void dma_hold_callbacks(int request_type, bool hold);
// Finished transfers of the request type whose callbacks have not run yet.
int dma_callbacks_scheduled(int request_type);
// Times the DMA engine's thread has woken up so far (it sleeps while no
// transfer can move).
uint64_t dma_engine_wakeups();

}  // namespace camd::kernel
