// Host implementation of the device-node seam (see devnode.h, devnode_host.h).
#include "devnode.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "devnode_host.h"
#include "device_root.h"

namespace camd::devnode {

File::~File() = default;
long File::ioctl(unsigned long, void *) { return -ENOTTY; }
ssize_t File::read(void *, size_t) { return -EINVAL; }
ssize_t File::write(const void *, size_t) { return -EINVAL; }
unsigned File::poll() { return POLLOUT; }
void *File::mmap(size_t, off_t, int *err) {
  *err = -ENODEV;
  return nullptr;
}
int File::release() { return 0; }

// Carries the level that poll() reports over to the eventfd, which is readable while its counter
// is not zero. ready_mu_ is held across poll(), so a model's poll() must not call this function,
// and a caller must not hold a mutex that poll() takes.
void File::readiness_changed() {
  std::lock_guard lock(ready_mu_);
  // Not bound yet, or already unbound by the last reference: there is no descriptor to signal.
  if (event_fd_ < 0) return;
  bool want = (poll() & POLLIN) != 0;
  // Acting only on a change keeps the counter at 0 or 1, so a single read empties it.
  if (want == readable_) return;
  if (want) {
    uint64_t one = 1;
    (void)!::write(event_fd_, &one, sizeof one);
  } else {
    uint64_t drain;
    (void)!::read(event_fd_, &drain, sizeof drain);
  }
  readable_ = want;
}

Model::~Model() = default;

// The process-wide tables: models by camera path, open files by descriptor.
struct Seam {
  // Guards the three tables. Calls into an open file run with it released, so a slow model does
  // not hold up other descriptors.
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Model>> models;
  std::map<int, std::shared_ptr<File>> files;
  std::map<void *, int> mappings;  // model memory handed out by devnode_mmap

  static Seam &get() {
    static Seam *s = new Seam;  // lives until exit; no destructor races with late closes
    return *s;
  }
  // Hands out a counted reference, so the file outlives a close on another thread until the caller
  // is done. nullptr means the descriptor belongs to no model, and the callers then fall through
  // to the system call.
  std::shared_ptr<File> file(int fd) {
    std::lock_guard lock(mu);
    auto it = files.find(fd);
    return it == files.end() ? nullptr : it->second;
  }
  static void bind(File &f, int fd) {
    std::lock_guard lock(f.ready_mu_);
    f.event_fd_ = fd;
  }
  static void unbind(File &f) {
    std::lock_guard lock(f.ready_mu_);
    f.event_fd_ = -1;
  }
};

int register_model(const std::string &camera_path, std::shared_ptr<Model> model) {
  Seam &s = Seam::get();
  {
    std::lock_guard lock(s.mu);
    if (!s.models.emplace(camera_path, std::move(model)).second) return -EEXIST;
  }
  if (on_host()) {
    std::filesystem::path p = root_path(camera_path);
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    // Append mode creates the placeholder without truncating a file that is already there. A
    // failure here is ignored: the model stays registered.
    std::ofstream touch(p, std::ios::app);
  }
  return 0;
}

void unregister_model(const std::string &camera_path) {
  Seam &s = Seam::get();
  size_t erased;
  {
    std::lock_guard lock(s.mu);
    erased = s.models.erase(camera_path);
  }
  // Without a registered model the path is left alone, so an ordinary file there is not deleted.
  if (erased != 0 && on_host()) {
    std::error_code ec;
    std::filesystem::remove(root_path(camera_path), ec);
  }
}

bool has_model(const std::string &camera_path) {
  Seam &s = Seam::get();
  std::lock_guard lock(s.mu);
  return s.models.count(camera_path) != 0;
}

namespace {

struct UserRange {
  uintptr_t user;
  void *host;
  size_t len;
};
thread_local std::vector<UserRange> t_ranges;
thread_local uintptr_t t_next_token = 0;
constexpr uintptr_t kFirstToken = 0x10000000;

int fail(int negative_errno) {
  errno = -negative_errno;
  return -1;
}

// The last reference to an open file ends it: release runs once no call is
// inside the model any more (the descriptor's close and every call in
// progress each hold one), as the kernel releases a file on its last fput.
struct LastReference {
  int fd;
  void operator()(File *f) const {
    // The order matters: release() may still signal readiness, unbinding stops later signals, and
    // only then is the number given back. Closing first would let a signal reach whatever had
    // reused the descriptor.
    f->release();
    Seam::unbind(*f);
    ::close(fd);
    delete f;
  }
};

}  // namespace

void *user_ptr(uintptr_t user_addr, size_t length) {
  for (const auto &r : t_ranges) {
    // Compares by subtraction so that a huge length cannot wrap around. With a range of 0x100
    // bytes at 0x10000000, address 0x100000F0 leaves 0x10 bytes: length 0x10 passes, 0x11 does
    // not.
    if (user_addr >= r.user && user_addr - r.user <= r.len && length <= r.len - (user_addr - r.user)) {
      return static_cast<char *>(r.host) + (user_addr - r.user);
    }
  }
  return nullptr;
}

void add_user_range(uintptr_t user_addr, void *host, size_t length) {
  t_ranges.push_back({user_addr, host, length});
}

void clear_user_ranges() {
  t_ranges.clear();
  t_next_token = 0;
}

}  // namespace camd::devnode

using camd::devnode::File;
using camd::devnode::Seam;

extern "C" {

// Hands out a made-up 32-bit address, since a host pointer may not fit in one, and records the
// buffer for user_ptr(). The first buffer of 0x20 bytes gets 0x10000000 and the next one
// 0x10002000. A null buffer gives 0 and records nothing.
uint32_t devnode_user_addr(const void *buf, size_t length) {
  using namespace camd::devnode;
  if (buf == nullptr) return 0;
  if (t_next_token == 0) t_next_token = kFirstToken;
  uintptr_t token = t_next_token;
  // Tokens stay below 4 GiB and apart from each other by at least a page.
  t_next_token = (token + length + 0x1000 + 0xFFF) & ~static_cast<uintptr_t>(0xFFF);
  if (t_next_token >= 0xF0000000u) t_next_token = kFirstToken;
  add_user_range(token, const_cast<void *>(buf), length);
  return static_cast<uint32_t>(token);
}

int devnode_open(const char *path, int flags) {
  Seam &s = Seam::get();
  std::shared_ptr<camd::devnode::Model> model;
  {
    std::lock_guard lock(s.mu);
    auto it = s.models.find(path != nullptr ? path : "");
    if (it != s.models.end()) model = it->second;
  }
  if (!model) {
    if (path == nullptr) return camd::devnode::fail(-EFAULT);
    return ::open(camd::root_path(path).c_str(), flags);
  }
  std::unique_ptr<File> opened;
  int rc = model->open(flags, &opened);
  if (rc < 0) return camd::devnode::fail(rc);
  if (!opened) return camd::devnode::fail(-ENODEV);
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    // The deleter that calls release() is not attached yet, so it is called by hand; errno is
    // saved because the model may change it.
    opened->release();
    errno = e;
    return -1;
  }
  std::shared_ptr<File> file(opened.release(), camd::devnode::LastReference{fd});
  Seam::bind(*file, fd);
  {
    std::lock_guard lock(s.mu);
    s.files[fd] = file;
  }
  // Asks once after binding, so a file that has data from the start is readable at once.
  file->readiness_changed();
  return fd;
}

int devnode_close(int fd) {
  Seam &s = Seam::get();
  std::shared_ptr<File> file;
  {
    std::lock_guard lock(s.mu);
    auto it = s.files.find(fd);
    if (it == s.files.end()) return ::close(fd);
    file = it->second;
    // The entry goes before the descriptor is closed: after that the number may be reused, and a
    // lookup would find the wrong file.
    s.files.erase(it);
    for (auto m = s.mappings.begin(); m != s.mappings.end();) {
      m = (m->second == fd) ? s.mappings.erase(m) : std::next(m);
    }
  }
  // Released here, or by the last call still in progress on the file when
  // it returns.
  file.reset();
  return 0;
}

int devnode_ioctl(int fd, unsigned long request, void *arg) {
  auto file = Seam::get().file(fd);
  if (!file) return ::ioctl(fd, request, arg);
  long rc = file->ioctl(request, arg);
  camd::devnode::clear_user_ranges();
  file->readiness_changed();
  // errno is set last, because the eventfd calls in readiness_changed() could overwrite it.
  if (rc < 0) return camd::devnode::fail(static_cast<int>(rc));
  return static_cast<int>(rc);
}

ssize_t devnode_read(int fd, void *buf, size_t n) {
  auto file = Seam::get().file(fd);
  if (!file) return ::read(fd, buf, n);
  ssize_t rc = file->read(buf, n);
  file->readiness_changed();
  if (rc < 0) return camd::devnode::fail(static_cast<int>(rc));
  return rc;
}

ssize_t devnode_write(int fd, const void *buf, size_t n) {
  auto file = Seam::get().file(fd);
  if (!file) return ::write(fd, buf, n);
  ssize_t rc = file->write(buf, n);
  file->readiness_changed();
  if (rc < 0) return camd::devnode::fail(static_cast<int>(rc));
  return rc;
}

// Needs no table lookup: a model's descriptor is a real eventfd, so model files and ordinary
// descriptors can share one set.
int devnode_poll(struct pollfd *fds, nfds_t n, int timeout_ms) { return ::poll(fds, n, timeout_ms); }

void *devnode_mmap(void *addr, size_t len, int prot, int flags, int fd, off_t off) {
  Seam &s = Seam::get();
  auto file = s.file(fd);
  if (!file) return ::mmap(addr, len, prot, flags, fd, off);
  int err = 0;
  void *p = file->mmap(len, off, &err);
  if (p == nullptr) {
    // A model that refuses without setting err is reported as ENODEV.
    errno = err < 0 ? -err : ENODEV;
    return MAP_FAILED;
  }
  std::lock_guard lock(s.mu);
  s.mappings[p] = fd;
  return p;
}

int devnode_munmap(void *addr, size_t len) {
  Seam &s = Seam::get();
  {
    std::lock_guard lock(s.mu);
    // Model memory is not unmapped here; only its record goes, and len is not used.
    if (s.mappings.erase(addr) != 0) return 0;
  }
  return ::munmap(addr, len);
}

}  // extern "C"
