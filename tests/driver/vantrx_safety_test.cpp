// What keeps the driver safe on a board where the host layer hides nothing:
// signals end every wait that can last without limit, remove is safe with a
// DMA transfer in flight or the interrupt line held low, the nodes appear
// only once the probe has set up what they reach, and register addresses stay
// inside their bank.
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "ssi_controller.h"
#include "vantrx_fixture.h"
#include "vantrx_link_fixture.h"
#include "vantrx_signal.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using chip::SsiController;

// No radio: the chip never offers a transmit slot, so every wait for the
// transmit path lasts for ever.
class SignalTest : public VantrxTest {
 protected:
  void SetUp() override {
    VantrxTest::SetUp();
    fd_ = open_node(kMainNode);
    ASSERT_GE(fd_, 0);
  }
  // A transmit of 20 bytes that a signal ends: its descriptor as returned.
  vantrx_test::TxResult interrupted_transmit(unsigned long code, uint32_t timeout_ms) {
    std::vector<uint8_t> body(20, 1);
    vantrx_test::TxRequest r;
    r.payload = body;
    r.timeout_ms = timeout_ms;
    vantrx_test::TxResult tx;
    interrupted([&] {
      tx = vantrx_test::transmit(fd_, code, r);
      return tx.rc;
    });
    return tx;
  }
  int fd_ = -1;
};

TEST_F(SignalTest, EndsTheWaitsForTheTransmitPath) {
  // RESET_RF outside TX mode waits for the queues to be confirmed empty.
  int resets = chip().reset_count();
  EXPECT_EQ(interrupted([&] { return kioctl(fd_, VANTRX_IOC_RESET_RF, nullptr); }), -EINTR);
  EXPECT_EQ(chip().reset_count(), resets);  // no reset without the confirmation
  EXPECT_EQ(interrupted([&] { return kioctl(fd_, VANTRX_IOC_TX_STOP_WAIT_CLEAR, nullptr); }), -EINTR);
  EXPECT_EQ(interrupted([&] { return kioctl(fd_, VANTRX_IOC_TX_STOP, nullptr); }), -EINTR);
  // The stops stay: lifted by an LMAC_CONFIG2 write, while the hold makes a
  // transmit wait for the resume, until a signal.
  ASSERT_EQ(vantrx_test::reg_set(fd_, 0, 0x01, 0x04, 1), 0);
  vantrx_test::TxResult tx = interrupted_transmit(VANTRX_IOC_TX_VIDEO, 1000);
  EXPECT_EQ(tx.rc, -EINTR);
  EXPECT_EQ(tx.desc.timed_out, 1u);
  // Registers still work, and nothing is left waiting for a confirmation.
  EXPECT_EQ(vantrx_test::reg_get(fd_, 0, 0x21, 4), 0u);
  EXPECT_NE(kernel::proc_read(kInfo).find("T Fifo [0/0/0/0] [0]\n"), std::string::npos);
}

TEST_F(SignalTest, TakesBackAPacketThatNoSlotTook) {
  ASSERT_EQ(vantrx_test::control(fd_, VANTRX_IOC_TX_RESUME), 0);
  vantrx_test::TxResult tx = interrupted_transmit(VANTRX_IOC_TX_AUDIO, 0);
  EXPECT_EQ(tx.rc, -EINTR);
  EXPECT_EQ(tx.desc.timed_out, 1u);
  // Its slot is back and no queue holds it.
  std::string info = kernel::proc_read(kInfo);
  EXPECT_NE(info.find("DMA buf:[64/64], req:0\n"), std::string::npos) << info;
  EXPECT_NE(info.find("T Fifo [0/0/0/0] [0]\n"), std::string::npos) << info;
}

// ---- register requests behind a DMA transfer that does not complete ------------

class StuckDmaTest : public vantrx_test::LinkTest {
 protected:
  void TearDown() override {
    kernel::dma_hold(SsiController::kDmaRequest, false);
    LinkTest::TearDown();
  }
};

TEST_F(StuckDmaTest, SignalEndsRegisterRequestsAndTheLockComesBack) {
  kernel::dma_hold(SsiController::kDmaRequest, true);
  std::vector<uint8_t> body(30, 7);
  // Taken by the next slot: its DMA transfer starts and stays in flight.
  ASSERT_EQ(send(2, body, 0, true, 2000).rc, 0);
  auto get = [&] {
    vantrx_reg_access a{};
    a.bank = 0;
    a.addr = 0x21;
    a.len = 4;
    return test::kioctl(main_, VANTRX_IOC_REG_GET, &a);
  };
  EXPECT_EQ(interrupted(get), -EINTR);  // its request waits in the worker
  EXPECT_EQ(interrupted(get), -EINTR);  // waits for the register-access lock
  kernel::dma_hold(SsiController::kDmaRequest, false);
  // The transfer completes, the first request runs and gives the lock back.
  vantrx_reg_access a{};
  a.addr = 0x21;
  a.len = 4;
  EXPECT_EQ(test::kioctl(main_, VANTRX_IOC_REG_GET, &a), 0);
  EXPECT_EQ(a.read_value, vantrx_test::kChipId);
  EXPECT_TRUE(peer_->wait_packet(2s));
}

// ---- remove ---------------------------------------------------------------------

// Runs rmmod on a thread of its own: false when it does not end.
bool rmmod_ends() {
  std::atomic<bool> done{false};
  std::thread t([&] {
    kernel::rmmod("vantrx");
    done = true;
  });
  if (!wait_for([&] { return done.load(); }, 10s)) {
    ADD_FAILURE() << "remove does not end";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  t.join();
  return true;
}

TEST_F(VantrxTest, RemoveEndsWhileTheInterruptLineIsHeldLow) {
  kernel::gpio_drive(chip::ChipBoard::kIrqGpio, 0);
  ASSERT_TRUE(wait_for([] { return kernel::proc_read(kInfo).find("irq_handle:0(") == std::string::npos; }));
  EXPECT_TRUE(rmmod_ends());
  EXPECT_TRUE(kernel::live_objects().empty());
  kernel::gpio_drive(chip::ChipBoard::kIrqGpio, 1);
}

TEST_F(VantrxTest, RemoveStopsADmaTransferInFlight) {
  int fd = open_node(kMainNode);
  std::vector<uint8_t> data(200, 0x5A);
  kernel::dma_hold(SsiController::kDmaRequest, true);
  vantrx_dma_test t{0, uint32_t(data.size()), devnode_user_addr(data.data(), data.size())};
  ASSERT_EQ(kioctl(fd, VANTRX_IOC_DMA_TEST, &t), 0);
  EXPECT_EQ(kernel::live_objects()["dma_desc"], 2);
  close_node(fd);
  EXPECT_TRUE(rmmod_ends());
  // Nothing of the transfer is left to complete into the freed area.
  EXPECT_TRUE(kernel::live_objects().empty());
  kernel::dma_hold(SsiController::kDmaRequest, false);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(chip().test_data().empty());
}

// An open as soon as a node appears finds the device ready.
TEST_F(ChipBoardTest, NodesAppearOnlyOnceTheProbeIsDone) {
  int calls = 0, fd = -1, rc = -1;
  uint32_t id = 0;
  kernel::on_call("misc_register", [&] {
    if (++calls != 2) return;  // the main node is there now
    fd = devnode_open(kMainNode, O_RDWR);
    if (fd < 0) return;
    vantrx_reg_access a{};
    a.addr = 0x21;
    a.len = 4;
    rc = kioctl(fd, VANTRX_IOC_REG_GET, &a);
    id = a.read_value;
    devnode_close(fd);
  });
  ASSERT_EQ(load(), 0);
  ASSERT_TRUE(devnode::has_model(kMainNode));
  EXPECT_GE(fd, 0);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(chip().reset_count(), 3);  // probe, that open and its close
}

// ---- register addresses ---------------------------------------------------------

TEST_F(VantrxTest, LowerMacAddressesOutsideTheRegisterFileAreRefused) {
  int fd = open_node(kMainNode);
  chip().clear_frames();
  struct Case {
    uint8_t bank, addr;
    int rc;
  };
  const Case cases[] = {{0, 0x20, -EINVAL}, {0, 0x1F, -EINVAL}, {0, 0x80, -EINVAL}, {0, 0xA0, -EINVAL},
                        {0, 0x1E, 0},       {0, 0x21, 0},       {0, 0x7F, 0},       {2, 0xA0, 0}};
  for (const Case &c : cases) {
    for (unsigned long code : {VANTRX_IOC_REG_GET, VANTRX_IOC_REG_SET}) {
      vantrx_reg_access a{};
      a.bank = c.bank;
      a.addr = c.addr;
      a.len = 1;
      EXPECT_EQ(kioctl(fd, code, &a), c.rc) << int(c.bank) << "/" << int(c.addr);
    }
  }
  // The refused ones sent no frame at all: only the accepted ones did.
  for (const auto &f : chip().frames()) {
    ASSERT_FALSE(f.mosi.empty());
    uint8_t reg = f.mosi[0] & 0x7F;
    EXPECT_TRUE(reg != 0x1F && reg != 0x20) << int(f.mosi[0]);
  }
}

}  // namespace
}  // namespace camd::test

namespace camd::vantrx_test {
namespace {

using namespace std::chrono_literals;

TEST_F(LinkTest, RxFifoAddressIsRefusedAndTheReceivedPacketStays) {
  std::vector<uint8_t> body(40, 3);
  air::PeerSendOptions o;
  o.ack_request = true;
  uint32_t seq = peer_->send_packet(5, kChipId, body, o);
  vantrx_reg_access a{};
  a.addr = 0x20;
  a.len = 4;
  EXPECT_EQ(test::kioctl(main_, VANTRX_IOC_REG_GET, &a), -EINVAL);
  EXPECT_TRUE(peer_->wait_acked(seq, 2s));
  RxResult r = receive(main_, VANTRX_IOC_RX_MGMT, 2000);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.body(), body);
}

}  // namespace
}  // namespace camd::vantrx_test
