/*
 * Checks the layer that lets device models answer open, ioctl, poll, read and mmap calls on device
 * paths. A test registers a CounterModel for a path and opens it; the model then makes a
 * CounterFile, which serves the calls on that descriptor. Both share the pending count, which
 * decides whether the descriptor is readable. A model returns negative error codes, which callers
 * see as -1 and errno.
 */
#include "devnode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "devnode_host.h"
#include "temp_root.h"

namespace camd::devnode {
namespace {

using test::RootTest;

// A device with a count of pending "packets": readable while it is above 0;
// ioctl 1 takes one, ioctl 2 copies the u32 behind the user address in the
// argument word, ioctl 3 fails with -EIO.
struct CounterFile : File {
  // Points into the model, which must therefore outlive the open file.
  std::atomic<int> *pending;
  int flags;
  CounterFile(std::atomic<int> *p, int f) : pending(p), flags(f) {}
  long ioctl(unsigned long request, void *arg) override {
    switch (request) {
      case 1:
        if (*pending == 0) return -EAGAIN;
        --*pending;
        return 0;
      case 2: {
        // The word is both input and output: it brings the user address in and takes the value
        // found there out.
        auto *word = static_cast<uint32_t *>(arg);
        auto *src = static_cast<uint32_t *>(user_ptr(*word, sizeof(uint32_t)));
        if (src == nullptr) return -EFAULT;
        *word = *src;
        return 0;
      }
      case 3:
        return -EIO;
      default:
        return -ENOTTY;
    }
  }
  // Writable at any time; readable depends on the count alone.
  unsigned poll() override { return POLLOUT | (*pending > 0 ? POLLIN : 0u); }
};

struct CounterModel : Model {
  std::atomic<int> pending{0};
  std::atomic<int> opens{0};
  // The file opened last, not owned. It is valid only while that descriptor stays open.
  CounterFile *last = nullptr;
  int open(int flags, std::unique_ptr<File> *out) override {
    if (flags == O_WRONLY) return -EACCES;
    ++opens;
    auto f = std::make_unique<CounterFile>(&pending, flags);
    last = f.get();
    *out = std::move(f);
    return 0;
  }
};

// With the default timeout of 0 this only probes the state and does not wait.
bool readable(int fd, int timeout_ms = 0) {
  struct pollfd p {fd, POLLIN, 0};
  return devnode_poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN) != 0;
}

TEST_F(RootTest, ModelNodeAppearsUnderTheRootAndAnswersCalls) {
  auto model = std::make_shared<CounterModel>();
  ASSERT_EQ(register_model("/dev/counter", model), 0);
  // A second registration is refused even for the same model.
  EXPECT_EQ(register_model("/dev/counter", model), -EEXIST);
  EXPECT_TRUE(root.exists("/dev/counter"));

  int fd = devnode_open("/dev/counter", O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(devnode_ioctl(fd, 3, nullptr), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(devnode_ioctl(fd, 99, nullptr), -1);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(devnode_open("/dev/counter", O_WRONLY), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(devnode_close(fd), 0);

  // Takes the node away as well, so a later open finds neither a model nor a file.
  unregister_model("/dev/counter");
  EXPECT_FALSE(root.exists("/dev/counter"));
  EXPECT_EQ(devnode_open("/dev/counter", O_RDWR), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(RootTest, PathWithoutModelOpensTheFileUnderTheRoot) {
  root.write("/dev/plain", "abc");
  int fd = devnode_open("/dev/plain", O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[4] = {};
  EXPECT_EQ(devnode_read(fd, buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(devnode_close(fd), 0);
}

TEST_F(RootTest, DescriptorIsReadableExactlyWhileTheModelSaysSo) {
  auto model = std::make_shared<CounterModel>();
  ASSERT_EQ(register_model("/dev/counter", model), 0);
  int fd = devnode_open("/dev/counter", O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(readable(fd));

  // Data arriving on another thread wakes a poller.
  std::thread producer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The count must change before the notice, as the poller is woken to look at the new state.
    model->pending = 2;
    model->last->readiness_changed();
  });
  // The 2000 ms are an upper limit; the producer should wake the poll after about 20 ms.
  EXPECT_TRUE(readable(fd, 2000));
  producer.join();

  // select() sees the same readiness; each ioctl updates it.
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  struct timeval tv {0, 0};
  EXPECT_EQ(select(fd + 1, &set, nullptr, nullptr, &tv), 1);
  // Takes one of the two packets, so the descriptor stays readable until the second is gone.
  EXPECT_EQ(devnode_ioctl(fd, 1, nullptr), 0);
  EXPECT_TRUE(readable(fd));
  EXPECT_EQ(devnode_ioctl(fd, 1, nullptr), 0);
  EXPECT_FALSE(readable(fd));
  devnode_close(fd);
  unregister_model("/dev/counter");
}

TEST_F(RootTest, UserAddressesResolveOnlyForTheCallInProgressOnTheSameThread) {
  auto model = std::make_shared<CounterModel>();
  ASSERT_EQ(register_model("/dev/counter", model), 0);
  int fd = devnode_open("/dev/counter", O_RDWR);
  ASSERT_GE(fd, 0);

  uint32_t value = 0xA5A55A5Au;
  // Stands for a pointer in a 32-bit word, as a host pointer may not fit. It has to be registered
  // anew before each ioctl that uses it.
  uint32_t word = devnode_user_addr(&value, sizeof value);
  EXPECT_NE(word, 0u);
  EXPECT_EQ(devnode_ioctl(fd, 2, &word), 0);
  EXPECT_EQ(word, 0xA5A55A5Au);

  // The token was for that call only.
  uint32_t stale = devnode_user_addr(&value, sizeof value);
  EXPECT_EQ(devnode_ioctl(fd, 2, &word), -1);  // word now holds data, not an address
  EXPECT_EQ(errno, EFAULT);
  // The failed call above also ended this registration, although it never used the address.
  word = stale;
  EXPECT_EQ(devnode_ioctl(fd, 2, &word), -1);
  EXPECT_EQ(errno, EFAULT);

  // Another thread's registrations are not ours; NULL maps to 0.
  uint32_t other = 0;
  // Registrations belong to the thread that made them, so this address means nothing to the ioctl
  // below.
  std::thread([&] { other = devnode_user_addr(&value, sizeof value); }).join();
  word = other;
  EXPECT_EQ(devnode_ioctl(fd, 2, &word), -1);
  EXPECT_EQ(devnode_user_addr(nullptr, 4), 0u);

  // Ranges are checked against the registered length.
  char small[2] = {};
  // Two bytes are registered: reading 2 from the base fits, but 3 from the base, 2 from base + 1,
  // or anything starting before the base does not.
  uint32_t base = devnode_user_addr(small, sizeof small);
  EXPECT_NE(user_ptr(base, 2), nullptr);
  EXPECT_EQ(user_ptr(base, 3), nullptr);
  EXPECT_EQ(user_ptr(base + 1, 2), nullptr);
  EXPECT_EQ(user_ptr(base - 1, 1), nullptr);
  // These ranges were not followed by an ioctl that would end them, so they are dropped by hand.
  clear_user_ranges();
  devnode_close(fd);
  unregister_model("/dev/counter");
}

TEST_F(RootTest, MmapWithoutModelMemoryFails) {
  auto model = std::make_shared<CounterModel>();
  ASSERT_EQ(register_model("/dev/counter", model), 0);
  int fd = devnode_open("/dev/counter", O_RDWR);
  // CounterFile offers no memory to map, and the caller sees that as ENODEV.
  EXPECT_EQ(devnode_mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
  EXPECT_EQ(errno, ENODEV);
  devnode_close(fd);
  unregister_model("/dev/counter");
}

}  // namespace
}  // namespace camd::devnode
