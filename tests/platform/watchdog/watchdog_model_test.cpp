// The board's watchdog model: fed or disabled it keeps quiet; left running
// unfed (also by a program that has ended) it records a board reset.
#include <fcntl.h>
#include <linux/watchdog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "devnode.h"
#include "temp_root.h"
#include "watchdog_model.h"

namespace camd::host {
namespace {

using namespace std::chrono_literals;

class WatchdogModelTest : public test::RootTest {
 protected:
  void SetUp() override { ASSERT_EQ(host_watchdog_register(), 0); }
  void TearDown() override {
    if (fd_ >= 0) {
      int off = WDIOS_DISABLECARD;
      devnode_ioctl(fd_, WDIOC_SETOPTIONS, &off);
      devnode_close(fd_);
    }
    host_watchdog_unregister();
  }

  // Opens the node and sets a 1 s time-out, as the feeder does.
  void open_armed() {
    fd_ = devnode_open("/dev/watchdog", O_RDWR);
    ASSERT_GE(fd_, 0);
    int t = 1;
    ASSERT_EQ(devnode_ioctl(fd_, WDIOC_SETTIMEOUT, &t), 0);
    int on = WDIOS_ENABLECARD;
    ASSERT_EQ(devnode_ioctl(fd_, WDIOC_SETOPTIONS, &on), 0);
  }
  void close_node() {
    devnode_close(fd_);
    fd_ = -1;
  }
  bool reset_recorded() const { return root.exists(kWatchdogResetFile); }
  bool wait_reset(std::chrono::milliseconds limit) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (reset_recorded()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return reset_recorded();
  }
  void feed_for(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      ASSERT_EQ(devnode_ioctl(fd_, WDIOC_KEEPALIVE, nullptr), 0);
      std::this_thread::sleep_for(200ms);
    }
  }

  int fd_ = -1;
};

TEST_F(WatchdogModelTest, NodeShowsInTheRootAndTakesOneOpenerAtATime) {
  EXPECT_TRUE(root.exists("/dev/watchdog"));
  open_armed();
  EXPECT_EQ(devnode_open("/dev/watchdog", O_RDWR), -1);
  EXPECT_EQ(errno, EBUSY);
}

TEST_F(WatchdogModelTest, TimeoutSettingsAndUnknownRequests) {
  open_armed();
  int t = 0;
  EXPECT_EQ(devnode_ioctl(fd_, WDIOC_GETTIMEOUT, &t), 0);
  EXPECT_EQ(t, 1);
  struct Case {
    unsigned long request;
    int value;
    int err;
  } cases[] = {
      {WDIOC_SETTIMEOUT, 0, EINVAL},
      {WDIOC_SETTIMEOUT, 3601, EINVAL},
      {WDIOC_SETOPTIONS, 0x40, EINVAL},
      {_IOR('W', 99, int), 0, ENOTTY},
  };
  for (auto c : cases) {
    EXPECT_EQ(devnode_ioctl(fd_, c.request, &c.value), -1) << c.request;
    EXPECT_EQ(errno, c.err) << c.request;
  }
  EXPECT_EQ(devnode_ioctl(fd_, WDIOC_SETTIMEOUT, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  t = 7;
  EXPECT_EQ(devnode_ioctl(fd_, WDIOC_SETTIMEOUT, &t), 0);
  t = 0;
  EXPECT_EQ(devnode_ioctl(fd_, WDIOC_GETTIMEOUT, &t), 0);
  EXPECT_EQ(t, 7);
}

// Fed past several time-outs, then disabled: the board never resets.
TEST_F(WatchdogModelTest, FedThenDisabledNeverResets) {
  open_armed();
  feed_for(2500ms);
  EXPECT_FALSE(reset_recorded());
  int off = WDIOS_DISABLECARD;
  ASSERT_EQ(devnode_ioctl(fd_, WDIOC_SETOPTIONS, &off), 0);
  close_node();
  EXPECT_FALSE(wait_reset(2000ms));
}

TEST_F(WatchdogModelTest, UnfedItResetsTheBoard) {
  open_armed();
  ASSERT_TRUE(wait_reset(10s));
  EXPECT_EQ(root.read(kWatchdogResetFile), "watchdog not fed for 1 s\n");
}

// The magic close stops the timer; a plain close leaves it running unfed.
TEST_F(WatchdogModelTest, OnlyTheMagicCloseStopsIt) {
  open_armed();
  ASSERT_EQ(devnode_write(fd_, "V", 1), 1);
  close_node();
  EXPECT_FALSE(wait_reset(2000ms));

  open_armed();
  close_node();
  EXPECT_TRUE(wait_reset(10s));
}

// The program that armed the watchdog ends (a reboot request, a crash): the
// timer runs on without it and resets the board.
TEST_F(WatchdogModelTest, ArmedByAProgramThatEndedItResetsTheBoard) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = devnode_open("/dev/watchdog", O_RDWR);
    int t = 1;
    _exit(fd >= 0 && devnode_ioctl(fd, WDIOC_SETTIMEOUT, &t) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(wait_reset(10s));
}

// A reboot by the run command clears the watchdog's state: the old count-down
// then ends quietly.
TEST_F(WatchdogModelTest, ClearedStateEndsTheCountDown) {
  open_armed();
  close_node();
  std::filesystem::remove_all(root.host(kWatchdogStateDir));
  EXPECT_FALSE(wait_reset(2000ms));
}

}  // namespace
}  // namespace camd::host
