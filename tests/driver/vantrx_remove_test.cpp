// Taking the driver away: no unbind through sysfs while files are open, a
// remove that lets the transfer in flight complete before it frees what the
// completion touches, and a module load that fails leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "chip_board.h"
#include "ssi_controller.h"
#include "vantrx_fixture.h"
#include "vantrx_user.h"
#include "vantrx_signal.h"

namespace camd::vantrx_test {
namespace {

using camd::vantrx_user::kRxBufferLen;

using namespace std::chrono_literals;
using chip::SsiController;

constexpr const char *kDevice = "vantrx_spi.0";

// A node opened with access mode 3, which leaves the chip alone on its close
// (no reset request that a transfer held in flight would hold back).
class HeldDmaTest : public test::VantrxTest {
 protected:
  void SetUp() override {
    VantrxTest::SetUp();
    fd_ = open_node(test::kMainNode, 3);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    kernel::dma_hold_callbacks(SsiController::kDmaRequest, false);
    kernel::dma_hold(SsiController::kDmaRequest, false);
    VantrxTest::TearDown();
  }
  // A test transfer of the DMA test code (mode 0).
  void start_transfer() {
    vantrx_dma_test t{0, uint32_t(data_.size()), devnode_user_addr(data_.data(), data_.size())};
    ASSERT_EQ(test::kioctl(fd_, VANTRX_IOC_DMA_TEST, &t), 0);
  }
  // Closes the node and runs rmmod on a thread of its own.
  void start_rmmod() {
    close_node(fd_);
    rmmod_ = std::thread([this] {
      rmmod_rc_ = kernel::rmmod("vantrx");
      removed_ = true;
    });
  }
  bool join_rmmod() {
    if (!test::wait_for([&] { return removed_.load(); }, 10s)) {
      ADD_FAILURE() << "remove does not end";
      std::fflush(nullptr);
      std::_Exit(1);
    }
    rmmod_.join();
    return rmmod_rc_ == 0;
  }
  int fd_ = -1;
  std::vector<uint8_t> data_ = std::vector<uint8_t>(200, 0x5A);
  std::thread rmmod_;
  std::atomic<bool> removed_{false};
  std::atomic<int> rmmod_rc_{-1};
};

TEST_F(HeldDmaTest, NoUnbindOrRemoveUnderASleepingReaderThenRemoveEndsCleanly) {
  kernel::dma_hold(SsiController::kDmaRequest, true);
  start_transfer();  // stays in flight

  // A reader asleep: the device cannot go from under it.
  int rc = test::interrupted(
      [&] {
        std::vector<uint8_t> buf(kRxBufferLen);
        vantrx_rx_desc rx{};
        rx.timeout_ms = 60000;
        rx.buf_addr = devnode_user_addr(buf.data(), buf.size());
        return test::kioctl(fd_, VANTRX_IOC_RX_MGMT, &rx);
      },
      nullptr,
      [&] {
        EXPECT_EQ(kernel::sysfs_unbind("vantrx_spi", kDevice), -ENOENT);  // no unbind file
        EXPECT_EQ(kernel::rmmod("vantrx"), -EBUSY);
        return true;
      });
  EXPECT_EQ(rc, -EINTR);
  EXPECT_TRUE(kernel::module_loaded("vantrx"));

  // With the transfer still held, remove stops it and ends; nothing of it
  // is left to complete into the freed area.
  start_rmmod();
  EXPECT_TRUE(join_rmmod());
  EXPECT_TRUE(kernel::live_objects().empty());
  kernel::dma_hold(SsiController::kDmaRequest, false);
  EXPECT_EQ(kernel::dma_callbacks_scheduled(SsiController::kDmaRequest), 0);
  EXPECT_EQ(kernel::log_text().find("BUG"), std::string::npos) << kernel::log_text();
}

TEST_F(HeldDmaTest, RemoveWaitsForACompletionAlreadyScheduled) {
  // The transfer finishes, its completion is scheduled but has not run.
  kernel::dma_hold_callbacks(SsiController::kDmaRequest, true);
  start_transfer();
  ASSERT_TRUE(test::wait_for([] { return kernel::dma_callbacks_scheduled(SsiController::kDmaRequest) == 2; }));

  start_rmmod();
  // Remove has stopped the work and waits: what the completion touches is
  // still there.
  ASSERT_TRUE(test::wait_for([] { return kernel::live_objects().count("workqueue") == 0; }));
  EXPECT_EQ(kernel::live_objects()["dma_coherent"], 2);
  EXPECT_EQ(kernel::live_objects()["ioremap"], 1);
  kernel::dma_hold_callbacks(SsiController::kDmaRequest, false);
  EXPECT_TRUE(join_rmmod());
  EXPECT_TRUE(kernel::live_objects().empty());
  // The completion ended the frame: the chip took the data.
  EXPECT_EQ(chip().test_data(), data_);
}

// ---- module load ------------------------------------------------------------------

class ModuleLoadTest : public test::ChipBoardTest {};

TEST_F(ModuleLoadTest, AFailedRegistrationLeavesNothingRegistered) {
  for (const char *call : {"platform_device_register", "platform_driver_register"}) {
    kernel::log_clear();
    kernel::fail_call(call);
    EXPECT_EQ(load(), -EBUSY) << call;
    EXPECT_FALSE(kernel::module_loaded("vantrx")) << call;
    EXPECT_FALSE(kernel::platform_registered("vantrx_spi")) << call;
    EXPECT_TRUE(kernel::live_objects().empty()) << call;
    EXPECT_EQ(kernel::log_text().find("BUG"), std::string::npos) << kernel::log_text();
    kernel::clear_failures();
  }
  // The next load finds the device as new.
  ASSERT_EQ(load(), 0);
  EXPECT_TRUE(devnode::has_model(test::kMainNode));
  EXPECT_EQ(kernel::rmmod("vantrx"), 0);
  EXPECT_FALSE(kernel::platform_registered("vantrx_spi"));
  EXPECT_EQ(kernel::log_text().find("BUG"), std::string::npos) << kernel::log_text();
}

}  // namespace
}  // namespace camd::vantrx_test
