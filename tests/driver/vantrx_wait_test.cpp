// Waits with a caller's time-out end on a signal, and a copy that fails is
// reported, never taken for a success: built for both variants of the driver
// (VANTRX_TEST_V015 for the 0.1.5 build, whose transmit code tells the
// outcome only in the descriptor).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ssi_controller.h"
#include "vantrx_fixture.h"
#include "vantrx_link_fixture.h"
#include "vantrx_signal.h"

namespace camd::vantrx_test {
namespace {

using namespace std::chrono_literals;
using chip::SsiController;

#ifdef VANTRX_TEST_V015
constexpr bool kV015 = true;
#else
constexpr bool kV015 = false;
#endif

// Far longer than any test: a wait that only its time-out ends shows.
constexpr uint32_t kLongMs = 60000;
constexpr auto kWellBefore = std::chrono::milliseconds(kLongMs / 2);
constexpr int kPoolSlots = 64;

// No radio: nothing is ever received, and no transmit slot takes a packet.
class TimedWaitTest : public test::VantrxTest {
 protected:
  void SetUp() override {
    VantrxTest::SetUp();
    fd_ = open_node(test::kMainNode);
    ASSERT_GE(fd_, 0);
  }
  // A transmit of 20 bytes on the video channel that a signal ends.
  TxResult interrupted_transmit(uint32_t timeout_ms, std::chrono::milliseconds *took) {
    std::vector<uint8_t> body(20, 1);
    TxRequest r;
    r.payload = body;
    r.timeout_ms = timeout_ms;
    TxResult tx;
    test::interrupted(
        [&] {
          tx = transmit(fd_, VANTRX_IOC_TX_VIDEO, r);
          return tx.rc;
        },
        took);
    return tx;
  }
  std::string info() { return kernel::proc_read(test::kInfo); }
  int fd_ = -1;
};

TEST_F(TimedWaitTest, SignalEndsTheReceiveWait) {
  // 0xFFFFFFFF ms is "for ever" to the kernel's clock as well.
  for (uint32_t timeout : {kLongMs, 0xFFFFFFFFu}) {
    std::vector<uint8_t> buf(kRxBufferLen);
    vantrx_rx_desc rx{};
    rx.timeout_ms = timeout;
    rx.buf_addr = devnode_user_addr(buf.data(), buf.size());
    std::chrono::milliseconds took{};
    EXPECT_EQ(test::interrupted([&] { return test::kioctl(fd_, VANTRX_IOC_RX_VIDEO, &rx); }, &took), -EINTR)
        << timeout;
    EXPECT_EQ(rx.timed_out, 1u);
    EXPECT_LT(took, kWellBefore);
  }
}

TEST_F(TimedWaitTest, SignalEndsTheSleepOfAStoppedTransmit) {
  // The stop stays set when its own wait is ended.
  ASSERT_EQ(test::interrupted([&] { return test::kioctl(fd_, VANTRX_IOC_TX_STOP_WAIT_CLEAR, nullptr); }), -EINTR);
  std::chrono::milliseconds took{};
  TxResult tx = interrupted_transmit(kLongMs, &took);
  EXPECT_EQ(tx.rc, -EINTR);
  EXPECT_EQ(tx.desc.timed_out, 1u);
  EXPECT_LT(took, kWellBefore);
}

TEST_F(TimedWaitTest, SignalEndsTheWaitForAFreeBuffer) {
  ASSERT_EQ(control(fd_, VANTRX_IOC_TX_RESUME), 0);
  // Every slot of the transmit pool held by a sender whose packet no slot
  // takes.
  std::vector<std::thread> senders;
  std::vector<pthread_t> ids;
  std::vector<uint8_t> body(20, 2);
  std::atomic<int> interrupted{0};
  for (int i = 0; i < kPoolSlots; ++i) {
    senders.emplace_back([&] {
      TxRequest r;
      r.payload = body;
      r.timeout_ms = kLongMs;
      if (transmit(fd_, VANTRX_IOC_TX_AUDIO, r).rc == -EINTR) interrupted++;
    });
    ids.push_back(senders.back().native_handle());
  }
  ASSERT_TRUE(test::wait_for([&] { return info().find("T Fifo [0/0/0/64]") != std::string::npos; }))
      << info();

  std::chrono::milliseconds took{};
  TxResult tx = interrupted_transmit(kLongMs, &took);
  EXPECT_EQ(tx.rc, -EINTR);
  EXPECT_EQ(tx.desc.timed_out, 1u);
  EXPECT_LT(took, kWellBefore);

  for (pthread_t id : ids) kernel::send_signal(id);
  for (auto &t : senders) t.join();
  EXPECT_EQ(interrupted.load(), kPoolSlots);
  EXPECT_NE(info().find("DMA buf:[64/64], req:0\n"), std::string::npos) << info();
}

// With the transfer held in flight no report comes for the packet.
class AckWaitTest : public LinkTest {
 protected:
  void TearDown() override {
    kernel::dma_hold(SsiController::kDmaRequest, false);
    LinkTest::TearDown();
  }
};

TEST_F(AckWaitTest, SignalEndsTheWaitForTheAck) {
  kernel::dma_hold(SsiController::kDmaRequest, true);
  std::vector<uint8_t> body(30, 7);
  TxResult tx;
  std::chrono::milliseconds took{};
  int rc = test::interrupted(
      [&] {
        tx = send(2, body, 1, true, kLongMs);
        return tx.rc;
      },
      &took, [&] { return depths().wait_ack == 1; });  // sent: waits for its report
  EXPECT_EQ(rc, -EINTR);
  EXPECT_EQ(tx.desc.timed_out, 1u);
  EXPECT_LT(took, kWellBefore);
}

// ---- copies that fail ---------------------------------------------------------

TEST_F(LinkTest, ReceiveIntoABadBufferFailsAndKeepsThePacket) {
  std::vector<uint8_t> first(40, 3), second(50, 4);
  air::PeerSendOptions o;
  o.ack_request = true;
  peer_->send_packet(5, kChipId, first, o);
  peer_->send_packet(5, kChipId, second, o);
  ASSERT_TRUE(eventually([&] { return depths().rx[0] == 2; })) << info();

  std::vector<uint8_t> small(16);
  struct Case {
    const char *what;
    uint32_t addr;
  };
  const Case cases[] = {
      {"address nothing is mapped at", 0x00001000},
      {"buffer shorter than the packet", devnode_user_addr(small.data(), small.size())},
  };
  for (const Case &c : cases) {
    vantrx_rx_desc rx{};
    rx.timeout_ms = 1000;
    rx.buf_addr = c.addr;
    EXPECT_EQ(test::kioctl(main_, VANTRX_IOC_RX_MGMT, &rx), -EFAULT) << c.what;
    EXPECT_EQ(depths().rx[0], 2u) << c.what;
  }
  // The packets come in their order to the next receives.
  RxResult r = receive(main_, VANTRX_IOC_RX_MGMT, 1000);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.body(), first);
  r = receive(main_, VANTRX_IOC_RX_MGMT, 1000);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.body(), second);
  EXPECT_TRUE(idle()) << info();
}

TEST_F(LinkTest, TransmitWithABadAddressIsRefused) {
  std::vector<uint8_t> body(40, 5);
  auto header = tx_header(9, kChipId, kPeerId, body.size(), true);
  struct Case {
    const char *what;
    bool bad_header, bad_first, bad_payload;
  };
  const Case cases[] = {
      {"header", true, false, false},
      {"first part", false, true, false},
      {"payload", false, false, true},
  };
  constexpr uint32_t kUnmapped = 0x00001000;
  for (const Case &c : cases) {
    vantrx_tx_desc d{};
    d.timeout_ms = 1000;
    d.first_len = 10;
    d.payload_len = uint32_t(body.size() - 10);
    d.air_len = uint32_t(body.size() + kMacLen);
    d.header_addr = c.bad_header ? kUnmapped : devnode_user_addr(header.data(), header.size());
    d.first_addr = c.bad_first ? kUnmapped : devnode_user_addr(body.data(), 10);
    d.payload_addr = c.bad_payload ? kUnmapped : devnode_user_addr(body.data() + 10, body.size() - 10);
    d.timed_out = 0xAA;
    EXPECT_EQ(test::kioctl(main_, VANTRX_IOC_TX_VIDEO, &d), kV015 ? 0 : -EFAULT) << c.what;
    EXPECT_EQ(d.timed_out, 1u) << c.what;
  }
  // Nothing went out and every slot is back.
  EXPECT_TRUE(idle()) << info();
  EXPECT_EQ(send(2, body).rc, 0);
  EXPECT_TRUE(peer_->wait_packet(2s));
}

}  // namespace
}  // namespace camd::vantrx_test
