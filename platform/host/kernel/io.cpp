// ioremap / readl / writel over modelled register windows, clocks, and user
// memory through the device-node seam's address translation.
#include <sys/mman.h>

#include <cstring>
#include <map>
#include <mutex>

#include "devnode_host.h"
#include "host_kernel.h"
#include "kernel_internal.h"

extern "C" {
#include <linux/clk.h>
#include <linux/io.h>
#include <linux/uaccess.h>
}

using camd::kernel::internal::live_add;
using camd::kernel::internal::should_fail;
using camd::kernel::internal::trace;

namespace camd::kernel {
namespace {

// The model is not owned: unmap_window only forgets the pointer, so the model must outlive its
// window and any register access still running in it.
struct Window {
  uint64_t size;
  RegisterWindow *model;
};
struct Mapping {
  uint64_t phys;
  uint64_t size;
};

// Address state shared by the mapping calls, readl and writel. mu guards all three maps, and
// phys_of and window_of expect the caller to hold it.
struct Io {
  std::mutex mu;
  std::map<uint64_t, Window> windows;           // by physical base
  std::map<uintptr_t, Mapping> mappings;        // by cookie
  std::map<uint64_t, uint32_t> plain;           // registers nobody models
  static Io &get() {
    // Never deleted, so it stays usable while static objects are destroyed at exit.
    static Io *io = new Io;
    return *io;
  }
  // Physical address of a CPU address (ioremap cookie or a KSEG1 address).
  bool phys_of(uintptr_t addr, uint64_t *phys) {
    // upper_bound finds the first base above addr, so the entry before it is the only one that can
    // contain addr. With bases 0x1000 and 0x3000, addr 0x1010 steps back to 0x1000 at offset 0x10.
    auto it = mappings.upper_bound(addr);
    if (it != mappings.begin()) {
      --it;
      if (addr - it->first < it->second.size) {
        *phys = it->second.phys + (addr - it->first);
        return true;
      }
    }
    // Keeping the low 29 bits turns a KSEG1 address into its physical one: 0xB0001000 becomes
    // 0x10001000.
    if (addr >= 0xA0000000u && addr < 0xC0000000u) {
      *phys = addr & 0x1FFFFFFFu;
      return true;
    }
    return false;
  }
  // Returns null and leaves offset unset when no window covers phys; readl and writel then fall
  // back to plain.
  RegisterWindow *window_of(uint64_t phys, uint32_t *offset) {
    auto it = windows.upper_bound(phys);
    if (it == windows.begin()) return nullptr;
    --it;
    if (phys - it->first >= it->second.size) return nullptr;
    *offset = static_cast<uint32_t>(phys - it->first);
    return it->second.model;
  }
};

}  // namespace

void map_window(uint64_t phys, uint64_t size, RegisterWindow *window) {
  Io &io = Io::get();
  std::lock_guard lock(io.mu);
  io.windows[phys] = {size, window};
}

void unmap_window(uint64_t phys) {
  Io &io = Io::get();
  std::lock_guard lock(io.mu);
  io.windows.erase(phys);
}

namespace {

struct Clock {
  unsigned long rate = 0;
  int enabled = 0;
};
std::mutex g_clk_mu;
std::map<std::string, Clock> &clocks() {
  // clk_get refuses names that are not in this map; set_clock can add one.
  static auto *c = new std::map<std::string, Clock>{{"cgu_ssi", {100000000, 0}}, {"ssi1", {100000000, 0}}};
  return *c;
}

}  // namespace

void set_clock(const std::string &name, unsigned long rate_hz) {
  std::lock_guard lock(g_clk_mu);
  clocks()[name].rate = rate_hz;
}

bool clock_enabled(const std::string &name) {
  std::lock_guard lock(g_clk_mu);
  auto it = clocks().find(name);
  return it != clocks().end() && it->second.enabled > 0;
}

}  // namespace camd::kernel

using camd::kernel::Io;

// The handle holds only a name. Rate and enable count live in the shared map, so two handles of
// one name see the same state.
struct clk {
  std::string name;
};

extern "C" {

void __iomem *ioremap(phys_addr_t offset, unsigned long size) {
  if (should_fail("ioremap") || size == 0) return nullptr;
  // Never touched by the CPU: readl and writel translate it.
  void *cookie = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (cookie == MAP_FAILED) return nullptr;
  Io &io = Io::get();
  std::lock_guard lock(io.mu);
  // Records the size asked for, not the page-rounded one mmap reserves, so offsets past the
  // requested end do not match this mapping.
  io.mappings[reinterpret_cast<uintptr_t>(cookie)] = {offset, size};
  live_add("ioremap", 1);
  trace("ioremap " + std::to_string(offset));
  return cookie;
}

void iounmap(volatile void __iomem *addr) {
  Io &io = Io::get();
  uint64_t size = 0;
  {
    std::lock_guard lock(io.mu);
    auto it = io.mappings.find(reinterpret_cast<uintptr_t>(addr));
    if (it == io.mappings.end()) return;
    size = it->second.size;
    trace("iounmap " + std::to_string(it->second.phys));
    // Erased before munmap: once the range is released, another thread's ioremap could receive the
    // same address, and a later erase would drop that new entry.
    io.mappings.erase(it);
  }
  munmap(const_cast<void *>(addr), size);
  live_add("ioremap", -1);
}

// An address that does not translate reads as all ones, and a register without a model reads 0
// until written. The model is called after the lock is released, so its read32 may itself use
// readl, writel or the mapping calls without deadlocking on mu.
u32 readl(const volatile void __iomem *addr) {
  Io &io = Io::get();
  camd::kernel::RegisterWindow *w = nullptr;
  uint32_t off = 0;
  uint64_t phys = 0;
  {
    std::lock_guard lock(io.mu);
    if (!io.phys_of(reinterpret_cast<uintptr_t>(addr), &phys)) return 0xFFFFFFFFu;
    w = io.window_of(phys, &off);
    if (w == nullptr) return io.plain[phys];
  }
  return w->read32(off);
}

void writel(u32 value, volatile void __iomem *addr) {
  Io &io = Io::get();
  camd::kernel::RegisterWindow *w = nullptr;
  uint32_t off = 0;
  uint64_t phys = 0;
  {
    std::lock_guard lock(io.mu);
    if (!io.phys_of(reinterpret_cast<uintptr_t>(addr), &phys)) return;
    w = io.window_of(phys, &off);
    if (w == nullptr) {
      // Keyed by physical address, so the value reads back through any other mapping of the same
      // register.
      io.plain[phys] = value;
      return;
    }
  }
  w->write32(off, value);
}

// Failure is an error pointer, not null, so callers must test it with IS_ERR. A successful call
// needs one clk_put, which deletes the handle and takes back the live count.
struct clk *clk_get(struct device *, const char *id) {
  if (should_fail("clk_get")) return static_cast<struct clk *>(ERR_PTR(-ENOENT));
  std::lock_guard lock(camd::kernel::g_clk_mu);
  if (id == nullptr || camd::kernel::clocks().count(id) == 0) return static_cast<struct clk *>(ERR_PTR(-ENOENT));
  live_add("clk", 1);
  trace(std::string("clk_get ") + id);
  return new clk{id};
}

void clk_put(struct clk *c) {
  if (IS_ERR_OR_NULL(c)) return;
  live_add("clk", -1);
  trace("clk_put " + c->name);
  delete c;
}

// Enables are counted per name: after two of them, one clk_disable leaves the clock on. The handle
// is used unchecked and must come from a successful clk_get.
int clk_enable(struct clk *c) {
  std::lock_guard lock(camd::kernel::g_clk_mu);
  camd::kernel::clocks()[c->name].enabled++;
  return 0;
}

void clk_disable(struct clk *c) {
  std::lock_guard lock(camd::kernel::g_clk_mu);
  auto &k = camd::kernel::clocks()[c->name];
  // Stops at 0, so a surplus disable does not cancel a later enable.
  if (k.enabled > 0) k.enabled--;
}

unsigned long clk_get_rate(struct clk *c) {
  std::lock_guard lock(camd::kernel::g_clk_mu);
  return camd::kernel::clocks()[c->name].rate;
}

int clk_set_rate(struct clk *c, unsigned long rate) {
  std::lock_guard lock(camd::kernel::g_clk_mu);
  camd::kernel::clocks()[c->name].rate = rate;
  return 0;
}

int host_access_ok(const void __user *addr, unsigned long size) {
  // An empty range passes whatever its address.
  if (size == 0) return 1;
  return camd::devnode::user_ptr(reinterpret_cast<uintptr_t>(addr), size) != nullptr;
}

// All or nothing: if the full range does not translate, nothing is copied and n comes back, such
// as 16 for a 16-byte record.
unsigned long copy_from_user(void *to, const void __user *from, unsigned long n) {
  if (n == 0) return 0;
  void *src = camd::devnode::user_ptr(reinterpret_cast<uintptr_t>(from), n);
  if (src == nullptr) return n;
  std::memmove(to, src, n);
  return 0;
}

unsigned long copy_to_user(void __user *to, const void *from, unsigned long n) {
  if (n == 0) return 0;
  void *dst = camd::devnode::user_ptr(reinterpret_cast<uintptr_t>(to), n);
  if (dst == nullptr) return n;
  std::memmove(dst, from, n);
  return 0;
}

}  // extern "C"
