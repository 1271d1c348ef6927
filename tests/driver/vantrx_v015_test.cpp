// The 0.1.5 build of vantrx: one node, /proc/vantrx/interrupt and isr_log
// beside info, the interrupt event log and the build's result codes.
#include <gtest/gtest.h>

#include <string>

#include "vantrx_fixture.h"
#include "vantrx_link_fixture.h"

namespace camd::test {
namespace {

constexpr const char *kIsrLog = "/proc/vantrx/isr_log";
constexpr const char *kInterrupt = "/proc/vantrx/interrupt";

TEST_F(VantrxTest, OnlyTheMainNodeAndThreeProcEntries) {
  EXPECT_TRUE(devnode::has_model(kMainNode));
  for (const char *node : {kVideoNode, kAudioNode, kSmsgNode}) {
    EXPECT_FALSE(devnode::has_model(node)) << node;
    EXPECT_LT(devnode_open(node, O_RDWR), 0) << node;
  }
  for (const char *entry : {kInfo, kIsrLog, kInterrupt}) EXPECT_TRUE(root.exists(entry)) << entry;
  EXPECT_EQ(kernel::proc_read(kInfo),
            "\nVANTRX Info [0.1.5]\n"
            "----------------------------------\n"
            "Interrupts : 0 , r : 0\n"
            "RXDR : 0/s \n"
            "TSLOT : 0/s , ACK|NACK : 0/s|0/s\n"
            "irq_handle:0(0)\n"
            "timestamp:0\n"
            "transmit:0 0/0(0) (0), [0/0][0]\n"
            "receive:0\n"
            "DMA:0/0\n"
            "DMA buf:[64/64], req:0\n"
            "T Fifo [0/0/0/0] [0]\n"
            "R Fifo [0/0/0/0]\n"
            "MGMT count:0\n"
            "SPI err:0\n"
            "CFG3 err [0/0]\n");
  EXPECT_EQ(kernel::proc_read(kInterrupt), "0\n");
}

TEST_F(VantrxTest, ReceiveTimeOutIsAFaultWithTimedOutSet) {
  int fd = open_node(kMainNode);
  vantrx_rx_desc rx{};
  rx.timeout_ms = 5;
  EXPECT_EQ(kioctl(fd, VANTRX_IOC_RX_VIDEO, &rx), -EFAULT);
  EXPECT_EQ(rx.timed_out, 1u);
}

// One row of the log: eight entries as the file shows them.
std::string row(const std::string &entries) { return "[" + entries + "]\n"; }
std::string rows(const std::string &entries, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += row(entries);
  return out;
}

TEST_F(VantrxTest, IsrLogShowsTheNewest384CodesOldestFirst) {
  int fd = open_node(kMainNode);  // resets the chip: '#'
  ASSERT_GE(fd, 0);
  vantrx_reg_access a{};
  a.addr = 0x36;  // LMAC_CONFIG4: TX mode, so RESET_RF resets at once
  a.value = 0x08;
  a.len = 1;
  ASSERT_EQ(kioctl(fd, VANTRX_IOC_REG_SET, &a), 0);
  a.addr = 0x7C;  // LMAC_DBGCONF: noted in dbgconf_log
  a.value = 0x35;
  ASSERT_EQ(kioctl(fd, VANTRX_IOC_REG_SET, &a), 0);

  // With the chip held in reset an interrupt logs 'i' and nothing else.
  auto interrupts = [&](int n) {
    ASSERT_EQ(kioctl(fd, VANTRX_IOC_RST_ASSERT, nullptr), 0);
    for (int i = 0; i < n; ++i) {
      kernel::gpio_drive(chip::ChipBoard::kIrqGpio, 0);
      kernel::irq_sync();
      kernel::gpio_drive(chip::ChipBoard::kIrqGpio, 1);
      kernel::irq_sync();
    }
  };
  interrupts(18);
  ASSERT_EQ(kioctl(fd, VANTRX_IOC_RESET_RF, nullptr), 0);  // '#', then 0x40 ('@')
  interrupts(382);

  // 403 codes so far: the open's '#' and the first 18 'i' have gone.
  const std::string i8 = "c(i) c(i) c(i) c(i) c(i) c(i) c(i) c(i)";
  const std::string none8 = "c( ) c( ) c( ) c( ) c( ) c( ) c( ) c( )";
  EXPECT_EQ(kernel::proc_read(kIsrLog), "\nVANTRX ISR Log(0)\n" +
                                            row("c(#) c(@) c(i) c(i) c(i) c(i) c(i) c(i)") + rows(i8, 47) +
                                            "======\n" + rows(none8, 7) +
                                            row("c( ) c( ) c( ) c( ) c(D) c(B) c(G) 0x35"));
  EXPECT_EQ(kernel::proc_read(kInterrupt), "400\n");
}

}  // namespace
}  // namespace camd::test

namespace camd::vantrx_test {
namespace {

using namespace std::chrono_literals;

TEST_F(LinkTest, VideoGoesThroughTheMainNodeAndSendsReportOnlyInTheDescriptor) {
  std::vector<uint8_t> body(60, 0x42);
  TxResult r = send(2, body, 1);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.desc.timed_out, 0u);
  auto heard = peer_->wait_packet(2s);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->type, kTypeOf[2]);
  EXPECT_EQ(heard->body, body);
  EXPECT_EQ(ack_list(main_, VANTRX_IOC_ACK_VIDEO).count, 1u);

  // Transmits stopped: refused, and still 0; timed_out tells.
  ASSERT_EQ(control(main_, VANTRX_IOC_TX_STOP_WAIT_CLEAR), 0);
  r = send(2, body, 0, true, 5);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.desc.timed_out, 1u);
  // Any management packet lifts the stop in this build, not only a beacon.
  air::PeerSendOptions o;
  o.ack_request = true;
  uint32_t seq = peer_->send_packet(5, kChipId, body, o);
  ASSERT_TRUE(peer_->wait_acked(seq, 2s));
  ASSERT_EQ(receive(main_, VANTRX_IOC_RX_MGMT, 2000).rc, 0);
  r = send(2, body, 1);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.desc.timed_out, 0u);
  EXPECT_TRUE(peer_->wait_packet(2s));
}

}  // namespace
}  // namespace camd::vantrx_test
