#pragma once
// Host side of the device-node seam: in-process device models register for a
// camera path ("/dev/watchdog") and answer the devnode_* calls of product code.
//
// Writing a model:
//   class WatchdogFile : public camd::devnode::File {
//     long ioctl(unsigned long request, void *arg) override { ... return 0; }
//   };
//   class Watchdog : public camd::devnode::Model {
//     int open(int flags, std::unique_ptr<File> *out) override {
//       *out = std::make_unique<WatchdogFile>();
//       return 0;                      // or a negative errno: open fails
//     }
//   };
//   camd::devnode::register_model("/dev/watchdog", std::make_shared<Watchdog>());
//
// Every operation returns 0 / a count, or a negative errno (-ENOTTY, -EFAULT,
// ...) that the product side sees as -1 with errno set. Calls run on the
// caller's thread; a model guards its own state. Readiness: the descriptor is
// readable while poll() returns POLLIN; after each call the seam asks poll()
// again, and a model whose state changes on its own (data arriving on another
// thread) calls readiness_changed() on the open file.
//
// User addresses: ioctl records that carry 32-bit user addresses name buffers
// that product code registered with devnode_user_addr() just before the call.
// A model turns such an address back with user_ptr(); it fails (nullptr) for
// anything not registered by the calling thread for this call. Models that
// need the argument record itself accessible the same way add it with
// add_user_range().
#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace camd::devnode {

class File {
 public:
  virtual ~File();
  virtual long ioctl(unsigned long request, void *arg);       // default -ENOTTY
  virtual ssize_t read(void *buf, size_t n);                  // default -EINVAL
  virtual ssize_t write(const void *buf, size_t n);           // default -EINVAL
  virtual unsigned poll();                                    // default POLLOUT
  // Memory the caller may use for len bytes from offset; nullptr and *err set
  // (negative errno) when refused. Default: -ENODEV.
  virtual void *mmap(size_t len, off_t offset, int *err);
  // Called once when the descriptor is closed, before the File is destroyed.
  virtual int release();

  // Tells the seam that poll() may answer differently now (any thread).
  void readiness_changed();

 private:
  friend struct Seam;
  int event_fd_ = -1;
  bool readable_ = false;
  std::mutex ready_mu_;
};

class Model {
 public:
  virtual ~Model();
  // flags as given to open(2). Returns 0 with *out set, or a negative errno.
  virtual int open(int flags, std::unique_ptr<File> *out) = 0;
};

// Registers the model for a camera path; an empty placeholder file appears at
// that path under the device root so the node shows in its /dev. Returns 0,
// or -EEXIST when the path has a model already.
int register_model(const std::string &camera_path, std::shared_ptr<Model> model);
// Removes the model (open descriptors stay usable until closed) and the placeholder.
void unregister_model(const std::string &camera_path);
bool has_model(const std::string &camera_path);

// User-address translation of the calling thread's call in progress.
void *user_ptr(uintptr_t user_addr, size_t length);
void add_user_range(uintptr_t user_addr, void *host, size_t length);
void clear_user_ranges();

}  // namespace camd::devnode
