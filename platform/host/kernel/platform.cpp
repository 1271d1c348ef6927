// Platform devices and drivers, and misc devices exposed through the
// device-node seam as "/dev/<name>".
#include <algorithm>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devnode_host.h"
#include "host_kernel.h"
#include "kernel_internal.h"
#include "task.h"

extern "C" {
#include <linux/miscdevice.h>
#include <linux/mm.h>
#include <linux/platform_device.h>
#include <linux/poll.h>
}

using camd::kernel::internal::live_add;
using camd::kernel::internal::open_files;
using camd::kernel::internal::should_fail;
using camd::kernel::internal::syscall_enter;
using camd::kernel::internal::syscall_exit;
using camd::kernel::internal::trace;

namespace {

// Matches platform devices to drivers by name and lets a driver's misc device be opened under
// /dev. Registering either side tries it against what is already registered on the other, so the
// two can come in either order; unregistering unbinds first. Bus::mu guards the lists and is
// recursive because probe and remove run with it held and may call back in here. Opening a node
// goes from MiscModel to a new MiscFile, which owns the struct file and inode that the driver sees
// and passes each operation on to the driver's file_operations. The open-file count is shared with
// the module loader, which refuses to unload while it is above zero.
struct Bus {
  std::recursive_mutex mu;
  std::vector<struct platform_device *> devices;
  std::vector<struct platform_driver *> drivers;
  std::set<struct platform_device *> bound;
  std::map<struct platform_device *, std::string> names;  // "vantrx_spi.0"
  // Guards the open-file count apart from mu, so changing the count does not wait for a probe or
  // remove that is still running.
  std::mutex files_mu;
  static Bus &get() {
    // Not deleted, so the bus stays usable while static destructors run.
    static Bus *b = new Bus;
    return *b;
  }
};

// Binds only a device that is still free and whose name equals the driver's; a driver without a
// probe function counts as a success. Callers hold Bus::mu.
void try_probe(struct platform_device *pdev, struct platform_driver *drv) {
  Bus &b = Bus::get();
  if (b.bound.count(pdev) != 0 || std::string(pdev->name) != drv->driver.name) return;
  // Set before probe so that dev_ messages logged there name the driver, and taken back if probe
  // fails.
  pdev->dev.host_driver = drv->driver.name;
  int rc = drv->probe != nullptr ? drv->probe(pdev) : 0;
  if (rc == 0) {
    b.bound.insert(pdev);
  } else {
    pdev->dev.host_driver = nullptr;
    printk(KERN_WARNING "%s: probe of %s.%d failed with error %d\n", drv->driver.name, pdev->name, pdev->id, rc);
  }
}

void unbind(struct platform_device *pdev, struct platform_driver *drv) {
  Bus &b = Bus::get();
  // erase also tells whether the device was bound, so remove is not called for a device that was
  // never probed or is already unbound.
  if (b.bound.erase(pdev) == 0) return;
  // The driver name is cleared only after remove has returned, so messages from remove still carry
  // it.
  if (drv->remove != nullptr) drv->remove(pdev);
  pdev->dev.host_driver = nullptr;
}

// One open misc-device file seen through the device-node seam.
class MiscFile : public camd::devnode::File {
 public:
  // The entry e must stay the first member, because wake receives a pointer to it and casts that
  // back to the whole Entry.
  struct Entry {
    struct host_poll_entry e;
    MiscFile *file;
    wait_queue_head_t *q;
  };

  MiscFile(const struct file_operations *fops, int flags) {
    box_.owner = this;
    file_.f_flags = static_cast<unsigned>(flags);
    file_.f_op = fops;
  }
  // Frees the entries without unlinking them. release must have taken them off their queues before
  // this, or __wake_up would walk freed memory.
  ~MiscFile() override {
    for (Entry *en : entries_) delete en;
  }

  int open() {
    if (file_.f_op->open != nullptr) {
      syscall_enter();
      int rc = static_cast<int>(syscall_exit(file_.f_op->open(&inode_, &file_)));
      // A refused open ends here, before poll has run, so no queue holds an entry that points to
      // this file.
      if (rc != 0) return rc;
    }
    // Learn the wait queues the driver's poll waits on.
    if (file_.f_op->poll != nullptr) {
      // Through this table the driver's poll reports its queues to queue_proc, which hangs one
      // entry on each. Only the registration matters here, so the returned event mask is dropped.
      poll_table pt{&MiscFile::queue_proc, ~0UL};
      file_.f_op->poll(&file_, &pt);
    }
    return 0;
  }

  long ioctl(unsigned long request, void *arg) override {
    if (file_.f_op->unlocked_ioctl == nullptr) return -ENOTTY;
    // MIPS ioctl layout: the argument size sits in bits 16-28, the direction
    // in bits 29-31 (1 = none).
    size_t size = (request >> 16) & 0x1FFF;
    // Request 0x40046b01 gives size 4 and direction 2, so the 4 bytes at arg are registered as a
    // user range before the driver runs. With size 0 or direction 1, arg is passed on without a
    // range.
    unsigned dir = (request >> 29) & 0x7;
    if (arg != nullptr && size != 0 && dir != 1) {
      camd::devnode::add_user_range(reinterpret_cast<uintptr_t>(arg), arg, size);
    }
    syscall_enter();
    return syscall_exit(file_.f_op->unlocked_ioctl(&file_, static_cast<unsigned int>(request),
                                                   reinterpret_cast<unsigned long>(arg)));
  }

  ssize_t read(void *buf, size_t n) override {
    if (file_.f_op->read == nullptr) return -EINVAL;
    // The driver reaches buf as a user pointer, so its n bytes are registered before the call and
    // the ranges are cleared after it. f_pos lives in the struct file, so successive reads
    // continue where the driver left it.
    camd::devnode::add_user_range(reinterpret_cast<uintptr_t>(buf), buf, n);
    syscall_enter();
    auto rc = static_cast<ssize_t>(syscall_exit(file_.f_op->read(&file_, static_cast<char *>(buf), n, &file_.f_pos)));
    camd::devnode::clear_user_ranges();
    return rc;
  }

  ssize_t write(const void *buf, size_t n) override {
    if (file_.f_op->write == nullptr) return -EINVAL;
    camd::devnode::add_user_range(reinterpret_cast<uintptr_t>(buf), const_cast<void *>(buf), n);
    syscall_enter();
    auto rc =
        static_cast<ssize_t>(syscall_exit(file_.f_op->write(&file_, static_cast<const char *>(buf), n, &file_.f_pos)));
    camd::devnode::clear_user_ranges();
    return rc;
  }

  unsigned poll() override {
    // A device without a poll operation counts as ready for both reading and writing.
    if (file_.f_op->poll == nullptr) return POLLIN | POLLOUT;
    // A null table asks for the current events only; the queues were already registered in open.
    return file_.f_op->poll(&file_, nullptr);
  }

  void *mmap(size_t len, off_t offset, int *err) override {
    if (file_.f_op->mmap == nullptr) {
      *err = -ENODEV;
      return nullptr;
    }
    // The area starts at 0, so vm_end is the length, and the offset is turned into pages: with
    // 4096-byte pages, offset 8192 gives vm_pgoff 2. The driver answers by setting host_addr, as
    // dma_common_mmap does.
    struct vm_area_struct vma {};
    vma.vm_start = 0;
    vma.vm_end = len;
    vma.vm_pgoff = static_cast<unsigned long>(offset) >> PAGE_SHIFT;
    int rc = file_.f_op->mmap(&file_, &vma);
    // A driver that returns 0 but leaves host_addr null has mapped nothing, which is reported as
    // -ENXIO.
    if (rc != 0 || vma.host_addr == nullptr) {
      *err = rc != 0 ? rc : -ENXIO;
      return nullptr;
    }
    return vma.host_addr;
  }

  int release() override {
    // No wake-up reaches this file once its entries are off their queues.
    for (Entry *en : entries_) {
      pthread_mutex_lock(&en->q->lock);
      // p is the address of the link leading to the current entry, so the head and a middle entry
      // are removed by the same assignment.
      for (struct host_poll_entry **p = &en->q->polls; *p != nullptr; p = &(*p)->next) {
        if (*p == &en->e) {
          *p = en->e.next;
          break;
        }
      }
      pthread_mutex_unlock(&en->q->lock);
    }
    int rc = 0;
    if (file_.f_op->release != nullptr) {
      syscall_enter();
      rc = static_cast<int>(syscall_exit(file_.f_op->release(&inode_, &file_)));
    }
    // The count drops only after the driver's release has returned, so rmmod still sees the file
    // as open while release runs.
    std::lock_guard lock(Bus::get().files_mu);
    open_files()--;
    return rc;
  }

 private:
  static void queue_proc(struct file *f, wait_queue_head_t *q, poll_table *) {
    // The struct file is the first member of HostFile, so the pointer the driver holds is also the
    // address of the HostFile, and owner leads back to this object.
    MiscFile *self = reinterpret_cast<HostFile *>(f)->owner;
    // A queue that is already known is skipped, so a driver that names it twice causes one wake-up
    // and not two.
    for (Entry *en : self->entries_) {
      if (en->q == q) return;
    }
    auto *en = new Entry{{nullptr, &MiscFile::wake}, self, q};
    self->entries_.push_back(en);
    // __wake_up walks the list under this same lock, so an entry is linked either before or after
    // a walk, not in the middle of one.
    pthread_mutex_lock(&q->lock);
    en->e.next = q->polls;
    q->polls = &en->e;
    pthread_mutex_unlock(&q->lock);
  }
  // Runs inside __wake_up with the queue's lock held, so nothing called from here may take that
  // lock again.
  static void wake(struct host_poll_entry *e) {
    reinterpret_cast<Entry *>(e)->file->readiness_changed();
  }

 private:
  // The struct file handed to the driver, with the way back to its MiscFile.
  struct HostFile {
    struct file f;
    MiscFile *owner;
  };
  HostFile box_{};
  struct file &file_ = box_.f;
  struct inode inode_ {};
  std::vector<Entry *> entries_;
};

class MiscModel : public camd::devnode::Model {
 public:
  explicit MiscModel(const struct file_operations *fops) : fops_(fops) {}
  int open(int flags, std::unique_ptr<camd::devnode::File> *out) override {
    auto f = std::make_unique<MiscFile>(fops_, flags);
    {
      // Counted before the driver's open runs, so the module cannot be unloaded during it; a
      // failed open takes the count back.
      std::lock_guard lock(Bus::get().files_mu);
      open_files()++;
    }
    int rc = f->open();
    if (rc != 0) {
      std::lock_guard lock(Bus::get().files_mu);
      open_files()--;
      return rc;
    }
    *out = std::move(f);
    return 0;
  }

 private:
  const struct file_operations *fops_;
};

}  // namespace

namespace camd::kernel {

// Returns -ENOENT for a driver that is unknown or has suppress_bind_attrs set, and -ENODEV for a
// device that is unknown or not bound. The device is given as name and id, such as "vantrx_spi.0".
int sysfs_unbind(const std::string &driver, const std::string &device) {
  Bus &b = Bus::get();
  std::lock_guard lock(b.mu);
  for (auto *drv : b.drivers) {
    if (driver != drv->driver.name) continue;
    if (drv->driver.suppress_bind_attrs) return -ENOENT;
    for (auto *pdev : b.devices) {
      if (b.names[pdev] != device) continue;
      if (b.bound.count(pdev) == 0 || pdev->dev.host_driver == nullptr) return -ENODEV;
      unbind(pdev, drv);
      return 0;
    }
    return -ENODEV;
  }
  return -ENOENT;
}

bool platform_registered(const std::string &name) {
  Bus &b = Bus::get();
  std::lock_guard lock(b.mu);
  for (auto *pdev : b.devices) {
    if (name == pdev->name) return true;
  }
  for (auto *drv : b.drivers) {
    if (name == drv->driver.name) return true;
  }
  return false;
}

}  // namespace camd::kernel

extern "C" {

int platform_device_register(struct platform_device *pdev) {
  if (should_fail("platform_device_register")) return -EBUSY;
  Bus &b = Bus::get();
  std::lock_guard lock(b.mu);
  b.devices.push_back(pdev);
  b.names[pdev] = std::string(pdev->name) + "." + std::to_string(pdev->id);
  // Points into the string stored in the map. Map nodes stay in place when other devices are
  // added, so the pointer holds until the entry is erased, and unregistering clears it before
  // that.
  pdev->dev.host_name = b.names[pdev].c_str();
  pdev->host_registered = 1;
  trace(std::string("platform_device_register ") + pdev->name);
  for (auto *drv : b.drivers) try_probe(pdev, drv);
  return 0;
}

void platform_device_unregister(struct platform_device *pdev) {
  Bus &b = Bus::get();
  std::lock_guard lock(b.mu);
  if (std::find(b.devices.begin(), b.devices.end(), pdev) == b.devices.end()) {
    // The kernel dereferences the never-initialised device record here.
    printk(KERN_ERR "BUG: platform_device_unregister of %s, which is not registered\n", pdev->name);
    return;
  }
  for (auto *drv : b.drivers) {
    // Every driver of the same name is tried; unbind does nothing once the device is no longer
    // bound.
    if (std::string(pdev->name) == drv->driver.name) unbind(pdev, drv);
  }
  std::erase(b.devices, pdev);
  pdev->dev.host_name = nullptr;
  b.names.erase(pdev);
  pdev->host_registered = 0;
  trace(std::string("platform_device_unregister ") + pdev->name);
}

// Registration keeps no reference count here, so there is nothing to drop.
void platform_device_put(struct platform_device *) {}

int platform_driver_register(struct platform_driver *drv) {
  if (should_fail("platform_driver_register")) return -EBUSY;
  Bus &b = Bus::get();
  std::lock_guard lock(b.mu);
  b.drivers.push_back(drv);
  drv->host_registered = 1;
  trace(std::string("platform_driver_register ") + drv->driver.name);
  for (auto *pdev : b.devices) try_probe(pdev, drv);
  return 0;
}

void platform_driver_unregister(struct platform_driver *drv) {
  Bus &b = Bus::get();
  std::lock_guard lock(b.mu);
  if (std::find(b.drivers.begin(), b.drivers.end(), drv) == b.drivers.end()) {
    printk(KERN_ERR "BUG: platform_driver_unregister of %s, which is not registered\n", drv->driver.name);
    return;
  }
  for (auto *pdev : b.devices) {
    if (std::string(pdev->name) == drv->driver.name) unbind(pdev, drv);
  }
  std::erase(b.drivers, drv);
  drv->host_registered = 0;
  trace(std::string("platform_driver_unregister ") + drv->driver.name);
}

struct resource *platform_get_resource(struct platform_device *pdev, unsigned int type, unsigned int num) {
  if (should_fail("platform_get_resource")) return nullptr;
  for (u32 i = 0; i < pdev->num_resources; ++i) {
    struct resource *r = &pdev->resource[i];
    // num goes down only on a resource of the wanted type, because the type test comes first. For
    // memory, IRQ, memory and num 1, the first memory resource lowers num to 0, the IRQ is passed
    // over and the last one is returned.
    if ((r->flags & type) != 0 && num-- == 0) return r;
  }
  return nullptr;
}

int platform_get_irq(struct platform_device *pdev, unsigned int num) {
  if (should_fail("platform_get_irq")) return -ENXIO;
  for (u32 i = 0; i < pdev->num_resources; ++i) {
    struct resource *r = &pdev->resource[i];
    // Counts as platform_get_resource does, so num is the position among the interrupts and not
    // among all resources.
    if ((r->flags & IORESOURCE_IRQ) != 0 && num-- == 0) return static_cast<int>(r->start);
  }
  return -ENXIO;
}

int misc_register(struct miscdevice *misc) {
  if (should_fail("misc_register")) return -EBUSY;
  std::string path = std::string("/dev/") + misc->name;
  int rc = camd::devnode::register_model(path, std::make_shared<MiscModel>(misc->fops));
  // A path that cannot be registered leaves the minor number, the live count and the trace
  // untouched.
  if (rc != 0) return rc;
  // Dynamic minors are handed out downwards from 63 and written back to the struct; deregistering
  // does not return a number to the counter.
  if (misc->minor == MISC_DYNAMIC_MINOR) {
    static int next_minor = 63;
    misc->minor = next_minor--;
  }
  live_add("misc", 1);
  trace("misc_register " + path);
  return 0;
}

int misc_deregister(struct miscdevice *misc) {
  std::string path = std::string("/dev/") + misc->name;
  // Tested first, so that a name without a model does not lower the live count.
  if (!camd::devnode::has_model(path)) return -EINVAL;
  camd::devnode::unregister_model(path);
  live_add("misc", -1);
  trace("misc_deregister " + path);
  return 0;
}

}  // extern "C"
