#pragma once
// The vantrx module loaded over the chip board model, in a fresh device root,
// reached from user space through the device-node seam.
#include <fcntl.h>
#include <sys/mman.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chip_board.h"
#include "devnode.h"
#include "wait_until.h"
#include "devnode_host.h"
#include "host_kernel.h"
#include "temp_root.h"
#include "vantrx_ioctl.h"
#include "vantrx_module.h"

namespace camd::test {

inline constexpr const char *kMainNode = "/dev/vantrx_spi";
inline constexpr const char *kVideoNode = "/dev/vantrx_spi.video";
inline constexpr const char *kAudioNode = "/dev/vantrx_spi.audio";
inline constexpr const char *kSmsgNode = "/dev/vantrx_spi.smsg";
inline constexpr const char *kInfo = "/proc/vantrx/info";

// ioctl result as the kernel returned it: 0 / positive, or -errno.
inline int kioctl(int fd, unsigned long code, void *arg) {
  int rc = devnode_ioctl(fd, code, arg);
  return rc < 0 ? -errno : rc;
}

// Polls cond until it holds or the deadline passes.
inline bool wait_for(const std::function<bool()> &cond, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  return test::wait_until(cond, limit, std::chrono::milliseconds(1));
}

// The board's hardware, then the hardware plus the loaded module.
class ChipBoardTest : public RootTest {
 protected:
  void TearDown() override {
    for (int fd : fds_) devnode_close(fd);
    fds_.clear();
    kernel::rmmod("vantrx");
    kernel::clear_failures();
  }
  int load() { return kernel::insmod("vantrx", kmod_vantrx_init, kmod_vantrx_exit); }
  // Opens a node (closed at the end of the test); -errno on failure.
  int open_node(const char *path, int flags = O_RDWR | O_SYNC) {
    int fd = devnode_open(path, flags);
    if (fd < 0) return -errno;
    fds_.push_back(fd);
    return fd;
  }
  void close_node(int fd) {
    std::erase(fds_, fd);
    devnode_close(fd);
  }
  chip::ChipModel &chip() { return board_.chip(); }

  chip::ChipBoard board_;
  std::vector<int> fds_;
};

class VantrxTest : public ChipBoardTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(load(), 0);
    ASSERT_TRUE(devnode::has_model(kMainNode)) << kernel::log_text();
  }
};

}  // namespace camd::test
