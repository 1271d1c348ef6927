// procfs and seq_file. A proc file is a real file under the device root's
// /proc, kept up to date by a thread of its own: it runs the entry's open,
// read and release every 100 ms and replaces the file (atomically, by rename)
// when the output changed, so "cat /proc/vantrx/info" works from any process.
// proc_read() (host_kernel.h) generates the output on demand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devnode_host.h"
#include "device_root.h"
#include "kernel_internal.h"

extern "C" {
#include <linux/proc_fs.h>
#include <linux/seq_file.h>
#include <linux/slab.h>
#include <linux/uaccess.h>
}

using camd::kernel::internal::live_add;
using camd::kernel::internal::name_this_thread;
using camd::kernel::internal::should_fail;
using camd::kernel::internal::trace;

// Turns the output of a driver's proc operations into text, and on the host into real files.
// generate drives open, read and release, and publish writes the result out; both the entry's own
// thread and a proc_read caller use them, with publish_mu keeping their writes apart. The seq_file
// functions are the driver's side of this: single_open stores the show callback, the first
// seq_read renders the whole text into a buffer, and later reads are served from it. Removal takes
// an entry off the list, ends its thread, removes what is on disk and only then deletes the entry.
struct proc_dir_entry {
  std::string path;  // camera path, "/proc/vantrx/info"
  const struct file_operations *fops = nullptr;
  void *data = nullptr;
  bool dir = false;
  std::atomic<bool> stop{false};
  std::thread server;

  // stop is set under this lock, so the request cannot fall between the predicate check and the
  // wait in serve and be missed.
  std::mutex mu;
  std::condition_variable cv;

  void serve() {
    std::unique_lock lock(mu);
    while (!stop) {
      // Released while the driver code runs, so remove_proc_entry can set stop without waiting for
      // the output to be finished.
      lock.unlock();
      publish(generate());
      lock.lock();
      // The predicate lets a removal end the wait at once instead of after the rest of the 100 ms.
      cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return stop.load(); });
    }
  }

  std::mutex publish_mu;
  std::string published;
  bool has_published = false;

  void publish(const std::string &content) {
    std::lock_guard lock(publish_mu);
    // has_published tells "nothing written yet" from "empty text", so an entry whose first output
    // is empty still gets its file.
    if (has_published && content == published) return;
    published = content;
    has_published = true;
    std::string host = camd::root_path(path);
    // Written beside the target, so the rename stays within one directory and a reader finds
    // either the old text or the new, not a half-written file.
    std::string tmp = host + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0444);
    if (fd < 0) return;
    // A short write counts as a failure: the temporary file is removed and the previous file stays
    // in place.
    bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (ok) {
      ::rename(tmp.c_str(), host.c_str());
    } else {
      ::unlink(tmp.c_str());
    }
  }

  std::string generate() {
    std::string out;
    struct inode inode {};
    inode.i_private = data;
    struct file file {};
    file.f_flags = O_RDONLY;
    file.f_op = fops;
    // A failed open gives empty text, and release is not called for it.
    if (fops->open != nullptr && fops->open(&inode, &file) != 0) return out;
    char buf[4096];
    // The driver writes to buf as if it were a user pointer, so it is registered as a user range
    // for the whole read loop.
    camd::devnode::add_user_range(reinterpret_cast<uintptr_t>(buf), buf, sizeof buf);
    if (fops->read != nullptr) {
      for (;;) {
        // Reads go on until 0 or an error, with f_pos carrying the position. Text of 5000 bytes
        // arrives as 4096, then 904, then 0.
        ssize_t n = fops->read(&file, buf, sizeof buf, &file.f_pos);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
      }
    }
    camd::devnode::clear_user_ranges();
    if (fops->release != nullptr) fops->release(&inode, &file);
    return out;
  }
};
namespace {

// A null parent stands for /proc itself, so the name "vantrx" becomes "/proc/vantrx".
std::string child_path(struct proc_dir_entry *parent, const char *name) {
  return (parent != nullptr ? parent->path : std::string("/proc")) + "/" + name;
}

std::mutex g_entries_mu;
std::vector<struct proc_dir_entry *> &entries() {
  static auto *v = new std::vector<struct proc_dir_entry *>;
  return *v;
}

}  // namespace

extern "C" {

struct proc_dir_entry *proc_mkdir(const char *name, struct proc_dir_entry *parent) {
  if (should_fail("proc_mkdir")) return nullptr;
  auto *e = new proc_dir_entry;
  e->path = child_path(parent, name);
  e->dir = true;
  std::error_code ec;
  std::filesystem::create_directories(camd::root_path(e->path), ec);
  std::lock_guard lock(g_entries_mu);
  entries().push_back(e);
  live_add("proc", 1);
  trace("proc_mkdir " + e->path);
  return e;
}

struct proc_dir_entry *proc_create_data(const char *name, unsigned short mode, struct proc_dir_entry *parent,
                                        const struct file_operations *fops, void *data) {
  if (should_fail("proc_create_data")) return nullptr;
  auto *e = new proc_dir_entry;
  e->path = child_path(parent, name);
  e->fops = fops;
  e->data = data;
  if (camd::on_host()) {
    e->publish(e->generate());  // readable as soon as it exists
    e->server = std::thread([e] {
      name_this_thread("proc:" + e->path.substr(e->path.rfind('/') + 1));
      e->serve();
    });
  }
  std::lock_guard lock(g_entries_mu);
  entries().push_back(e);
  live_add("proc", 1);
  trace("proc_create_data " + e->path);
  return e;
}

void remove_proc_entry(const char *name, struct proc_dir_entry *parent) {
  std::string path = child_path(parent, name);
  struct proc_dir_entry *e = nullptr;
  {
    std::lock_guard lock(g_entries_mu);
    for (auto it = entries().begin(); it != entries().end(); ++it) {
      if ((*it)->path == path) {
        e = *it;
        // Taken off the list first, so later lookups no longer find the entry and a second removal
        // of the same path returns early.
        entries().erase(it);
        break;
      }
    }
  }
  if (e == nullptr) return;
  std::string host = camd::root_path(path);
  if (e->server.joinable()) {
    {
      std::lock_guard lock(e->mu);
      e->stop = true;
    }
    e->cv.notify_all();
    // Must come before the file is unlinked, or the thread could publish it again, and before the
    // delete, since the thread uses the entry's members.
    e->server.join();
  }
  if (camd::on_host()) {
    std::error_code ec;
    if (e->dir) {
      // Removes only an empty directory and ignores errors, so the entries inside have to be
      // removed first.
      std::filesystem::remove(host, ec);
    } else {
      ::unlink(host.c_str());
    }
  }
  live_add("proc", -1);
  trace("remove_proc_entry " + path);
  delete e;
}

}  // extern "C"

namespace camd::kernel {

// An unknown path or a directory gives an empty string. On the host the fresh text is published
// too, so the file catches up with what the caller was given.
std::string proc_read(const std::string &camera_path) {
  struct proc_dir_entry *e = nullptr;
  {
    std::lock_guard lock(g_entries_mu);
    for (auto *x : entries()) {
      if (x->path == camera_path && !x->dir) e = x;
    }
  }
  if (e == nullptr) return {};
  std::string out = e->generate();
  if (camd::on_host()) e->publish(out);
  return out;
}

}  // namespace camd::kernel

extern "C" {

// generate puts the entry's data pointer into i_private, which is how a driver's open gets it back
// here.
void *PDE_DATA(const struct inode *inode) { return inode->i_private; }

int seq_printf(struct seq_file *m, const char *fmt, ...) {
  // count equal to size marks an overflow; once it is set, further output is refused until
  // seq_read starts again with a new buffer.
  if (m->count >= m->size) return -1;
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(m->buf + m->count, m->size - m->count, fmt, ap);
  va_end(ap);
  if (n < 0) return -1;
  // vsnprintf returns the length it needed without the terminator, so n equal to the room left
  // already means a lost character. With 10 bytes left, 9 characters fit and 10 do not.
  if (static_cast<size_t>(n) >= m->size - m->count) {
    m->count = m->size;  // overflow: seq_read runs show again with more room
    return -1;
  }
  m->count += static_cast<size_t>(n);
  return 0;
}

int seq_puts(struct seq_file *m, const char *s) { return seq_printf(m, "%s", s); }

int seq_putc(struct seq_file *m, char c) { return seq_printf(m, "%c", c); }

int single_open(struct file *file, int (*show)(struct seq_file *, void *), void *data) {
  // The zeroed struct leaves buf null, which tells the first seq_read that the text has not been
  // rendered yet. single_release frees both the buffer and the struct.
  auto *m = static_cast<struct seq_file *>(kzalloc(sizeof(struct seq_file), GFP_KERNEL));
  if (m == nullptr) return -ENOMEM;
  m->host_show = show;
  m->private_ = data;
  file->private_data = m;
  return 0;
}

int single_release(struct inode *, struct file *file) {
  auto *m = static_cast<struct seq_file *>(file->private_data);
  if (m != nullptr) {
    kfree(m->buf);
    kfree(m);
  }
  file->private_data = nullptr;
  return 0;
}

ssize_t seq_read(struct file *file, char __user *ubuf, size_t size, loff_t *ppos) {
  auto *m = static_cast<struct seq_file *>(file->private_data);
  if (m->buf == nullptr) {
    // show runs from the start for each size, 4096, 8192 and so on, so it must bear being called
    // more than once per open. The limit is tested after a failed try, which makes 2097152 bytes
    // the last size attempted.
    for (size_t cap = 4096;; cap *= 2) {
      m->buf = static_cast<char *>(kmalloc(cap, GFP_KERNEL));
      if (m->buf == nullptr) return -ENOMEM;
      m->size = cap;
      m->count = 0;
      m->host_show(m, nullptr);
      if (m->count < m->size) break;
      kfree(m->buf);
      m->buf = nullptr;
      if (cap > (1u << 20)) return -ENOMEM;
    }
  }
  // A position at or past the end returns 0, which readers take as end of file.
  if (*ppos < 0 || static_cast<size_t>(*ppos) >= m->count) return 0;
  size_t n = m->count - static_cast<size_t>(*ppos);
  if (n > size) n = size;
  // The position moves only after the copy has succeeded, so a read that fails with -EFAULT can be
  // repeated from the same place.
  if (copy_to_user(ubuf, m->buf + *ppos, n) != 0) return -EFAULT;
  *ppos += static_cast<loff_t>(n);
  return static_cast<ssize_t>(n);
}

loff_t seq_lseek(struct file *file, loff_t offset, int whence) {
  // Only absolute positions are accepted. Rewinding does not run show again: reads after it return
  // the text already in the buffer.
  if (whence != SEEK_SET || offset < 0) return -EINVAL;
  file->f_pos = offset;
  return offset;
}

}  // extern "C"
