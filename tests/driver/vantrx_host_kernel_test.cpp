// The host kernel as the driver's kernel (3.10) is: what its headers declare,
// and a file released only once no call is inside the driver any more.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

extern "C" {
#include <linux/dmaengine.h>
#include <linux/jiffies.h>
}

#include "vantrx_fixture.h"
#include "vantrx_signal.h"

namespace camd::test {
namespace {

TEST(HostKernelHeaders, DeclareWhatTheCamerasKernelDeclares) {
  // The capability bit the driver asks for is the kernel's DMA_SLAVE.
  EXPECT_EQ(DMA_MEMSET, 5);
  EXPECT_EQ(DMA_SLAVE, 10);
  struct Case {
    unsigned int ms;
    unsigned long ticks;
  };
  const Case cases[] = {{0, 0}, {3000, 3000}, {0x7FFFFFFF, 0x7FFFFFFF},
                        {0x80000000u, (unsigned long)MAX_JIFFY_OFFSET}, {0xFFFFFFFFu, (unsigned long)MAX_JIFFY_OFFSET}};
  for (const Case &c : cases) EXPECT_EQ(msecs_to_jiffies(c.ms), c.ticks) << c.ms;
}

TEST_F(VantrxTest, ReleaseWaitsForTheCallStillInTheDriver) {
  int main_fd = open_node(kMainNode);
  int video = open_node(kVideoNode);
  ASSERT_GE(main_fd, 0);
  ASSERT_GE(video, 0);
  auto rx_on_main = [&] {
    vantrx_rx_desc rx{};
    rx.timeout_ms = 5;
    return kioctl(main_fd, VANTRX_IOC_RX_VIDEO, &rx);
  };
  std::atomic<bool> closed{false};
  int rc = interrupted(
      [&] {
        vantrx_rx_desc rx{};  // no time-out: only a packet or a signal ends it
        return kioctl(video, VANTRX_IOC_RX_VIDEO, &rx);
      },
      nullptr,
      [&] {
        if (!closed.exchange(true)) close_node(video);
        // The reader still holds the file: the node is not released.
        EXPECT_EQ(rx_on_main(), -ENOTTY);
        return true;
      });
  EXPECT_EQ(rc, -EINTR);
  // Its call returned: now the file is released and the main node serves
  // the channel again.
  EXPECT_EQ(rx_on_main(), -ETIME);
}

}  // namespace
}  // namespace camd::test
