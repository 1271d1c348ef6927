// The slave's handling of management packets and its link checks, against
// scripted device nodes: every packet the master (or anyone else) might send,
// damaged ones included, and what the link layer does to the station, the
// timers and the chip.
#include <gtest/gtest.h>

#include <string>

#include "context/rf_context.h"
#include "frame/rf_io.h"
#include "link/rf_link_thread.h"
#include "link/rf_mgmt.h"
#include "link/rf_station.h"
#include "rf_log.h"
#include "scripted_link.h"

namespace camd::rflink_test {
namespace {

constexpr uint8_t kRegOpMode = 0x09;
constexpr uint8_t kRegConfig3 = 0x35;

// Drives the slave's packet handler directly. A test queues a packet, lets process() handle it,
// and then looks at the station, the timers and the script's record of ioctls and register writes;
// wrote() and issued() search what was recorded since the last clear_script().
class LinkMgmtTest : public ScriptedLinkTest {
 protected:
  // Processes one packet with standard output captured.
  int process(const std::vector<uint8_t> &packet, std::string *out = nullptr) {
    // The packet must be queued first, because the handler fetches it from the scripted node.
    queue_packet(packet);
    testing::internal::CaptureStdout();
    int rc = process_packet_from_spi(link);
    // Fetched even when the caller wants no text, since this call also ends the capture.
    std::string text = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = text;
    return rc;
  }
  // Takes the station up with real packets: a beacon first, then a POLL if the link is to be
  // established. For RF_LINK_LOST it sends nothing, so the station must be lost already.
  void to_state(int32_t state) {
    // Relies on the established state being numbered above the beacon state, so that both begin
    // with a beacon.
    if (state >= RF_LINK_BEACON) {
      ASSERT_GT(process(from_master({0, 0, 0, 0}, 0)), 0);
    }
    if (state == RF_LINK_ESTABLISHED) {
      ASSERT_GT(process(from_master(mgmt_body(RF_MGMT_POLL, 1, 0))), 0);
    }
    ASSERT_EQ(station->state, state);
    // Drops the traffic of the climb, so that later checks see just what the test itself causes.
    clear_script();
  }
  // Looks for one write with exactly this value, wherever it stands among the recorded ones.
  bool wrote(int reg, uint32_t value) {
    for (const auto &[r, v] : lmac_writes())
      if (r == reg && v == value) return true;
    return false;
  }
  // A write of reg with the bits of mask set (the register's other bits are
  // what earlier writes, a restart's among them, left).
  bool wrote_bits(int reg, uint32_t mask) {
    for (const auto &[r, v] : lmac_writes())
      if (r == reg && (v & mask) == mask) return true;
    return false;
  }
  // Tells whether a control call with this code was recorded since the script was last cleared.
  bool issued(unsigned long code) {
    for (unsigned long c : controls())
      if (c == code) return true;
    return false;
  }
};

// Whatever is damaged, foreign or unknown is logged and changes nothing.
TEST_F(LinkMgmtTest, BadPacketsAreLoggedAndDropped) {
  // 600 body bytes plus 26 bytes around them make the 626 that the log must show.
  std::vector<uint8_t> oversized = from_master(std::vector<uint8_t>(600, 1));
  std::vector<uint8_t> short_packet(20, 0);
  short_packet[0] = 0x85;
  struct Case {
    const char *name;
    std::vector<uint8_t> packet;
    int rc;  // 0: the packet's length
    const char *log;
  } cases[] = {
      {"short", short_packet, kRfErrBadPacket, "process_packet_from_spi(): Ignore truncated packet: length = 20\n"},
      {"oversized", oversized, kRfErrOversize, "Ignore oversized packet: length = 626\n"},
      {"HEC error", rx_packet(mgmt_body(RF_MGMT_POLL, 1, 0), {.type = 5, .src = kMasterId, .hec_error = true}),
       kRfErrBadPacket, "process_packet_from_spi(): HEC 1, CRC 0\n"},
      {"CRC error", rx_packet(mgmt_body(RF_MGMT_POLL, 1, 0), {.type = 5, .src = kMasterId, .crc_error = true}),
       kRfErrBadPacket, "HEC 0, CRC 1\n"},
      {"wrong CRC-16", rx_packet(mgmt_body(RF_MGMT_POLL, 1, 0), {.type = 5, .src = kMasterId, .wrong_crc = true}),
       kRfErrBadPacket, "process_packet_from_spi(): CRC 0x"},
      {"unknown id", rx_packet(mgmt_body(RF_MGMT_POLL, 1, 0), {.type = 5, .src = 0x0D0D0D0D}), 0,
       "Ignore un-associated packet from 0xd0d0d0d\n"},
      {"unknown command", from_master(mgmt_body(7, 1)), 0,
       "process_mgmt_packet(): Unknown payload command = 7 from 0xb0b0002\n"},
      {"unknown header type", from_master(mgmt_body(RF_MGMT_POLL, 1, 0), 3), 0,
       "Unknown header type = 3 from 0xb0b0002\n"},
      {"payload shorter than a command", from_master({2, 0}), 0, "process_mgmt_packet(): Ignore truncated packet"},
      {"POLL without slot", from_master(mgmt_body(RF_MGMT_POLL, 1)), 0, "Ignore truncated packet: length = 4\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    int rc = process(c.packet, &log);
    // Damaged packets return their error, while a sound packet that is merely ignored still
    // returns its full length, as a handled one does.
    EXPECT_EQ(rc, c.rc == 0 ? int(c.packet.size()) : c.rc);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    EXPECT_EQ(station->state, RF_LINK_LOST);
    // A dropped packet must not count as a sign of life; a refreshed time would let junk keep a
    // link looking active.
    EXPECT_EQ(station->last_recv_us, 0u);
    EXPECT_TRUE(sent().empty());
  }
}

// The master numbers its slots as it likes: a POLL is taken whatever its slot
// index, which the station keeps.
TEST_F(LinkMgmtTest, PollIsTakenWhateverItsSlotIndex) {
  // 255 is the largest index a byte can hold, so the whole upper end is covered as well.
  for (uint8_t slot : {4, 9, 255}) {
    SCOPED_TRACE(int(slot));
    to_state(RF_LINK_BEACON);
    EXPECT_GT(process(from_master(mgmt_body(RF_MGMT_POLL, 9, slot))), 0);
    EXPECT_EQ(station->state, RF_LINK_ESTABLISHED);
    EXPECT_EQ(station->slot_index, slot);
    EXPECT_EQ(rf_get_link_status(kMasterId), 1);
    // Back to lost, so the next round has to climb through beacon and POLL again instead of
    // finding the link established.
    set_link_state(*station, RF_LINK_LOST);
  }
}

TEST_F(LinkMgmtTest, BeaconThenPollEstablishesAndSwitchesTheTimers) {
  // Both timers are started by hand; the zero periods checked at the end then prove that the POLL
  // stopped them.
  rf_timer_arm(link.timers.recover, kRfRecoverPeriodMs);
  rf_timer_arm(link.timers.reinit, kRfReinitPeriodMs);
  std::string log;
  // The beacon has header type 0 and goes to destination 0, not to the station's own id.
  auto beacon = rx_packet({0, 0, 0, 0}, {.type = 0, .src = kMasterId, .dst = 0});
  beacon[3] = 7;   // channel
  // The slot number is sent high byte first: 1 * 256 + 2 = 258, as the log prints it.
  beacon[6] = 1;   // slot 0x0102
  beacon[7] = 2;
  EXPECT_GT(process(beacon, &log), 0);
  EXPECT_NE(log.find("BEACON from 0xb0b0002, 1, ch 7, slot 258\n"), std::string::npos) << log;
  EXPECT_EQ(station->state, RF_LINK_BEACON);
  EXPECT_NE(station->last_beacon_us, 0u);
  // A beacon alone does not make the link usable; the status turns 1 with the POLL.
  EXPECT_EQ(rf_get_link_status(kMasterId), 0);

  // Sequence 0x1234 is the 4660 in the log, 2 is the slot index and 15 the slot flags.
  EXPECT_GT(process(from_master(mgmt_body(RF_MGMT_POLL, 0x1234, 2, 15)), &log), 0);
  EXPECT_NE(log.find("POLL Received from 0xb0b0002, seqn = 4660\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Link Established\n"), std::string::npos) << log;
  EXPECT_EQ(station->state, RF_LINK_ESTABLISHED);
  EXPECT_EQ(rf_get_link_status(kMasterId), 1);
  EXPECT_EQ(station->slot_index, 2);
  EXPECT_NE(station->last_recv_us, 0u);
  // An established link is watched by the 600 ms check timer, while the two timers for a missing
  // link are off.
  EXPECT_EQ(timer_period_ms(link.timers.check_link), 600u);
  EXPECT_EQ(timer_period_ms(link.timers.recover), 0u);
  EXPECT_EQ(timer_period_ms(link.timers.reinit), 0u);
}

TEST_F(LinkMgmtTest, SlotFlagsSetTheOpMode) {
  to_state(RF_LINK_ESTABLISHED);
  const struct {
    uint8_t flags;
    uint32_t op_mode;
  } cases[] = {{15, 0}, {3, 4}, {0, 4}, {15, 0}};
  for (const auto &c : cases) {
    // Cleared in each round, so the register write must come from this POLL. Flags 3 and then 0
    // both give op mode 4, and the register is written again all the same.
    clear_script();
    EXPECT_GT(process(from_master(mgmt_body(RF_MGMT_POLL, 5, 0, c.flags))), 0);
    EXPECT_EQ(rf_get_op_mode(), int(c.op_mode)) << int(c.flags);
    EXPECT_TRUE(wrote(kRegOpMode, c.op_mode)) << int(c.flags);
  }
}

TEST_F(LinkMgmtTest, PollWithoutBeaconOnlyRefreshesTheReceiveTime) {
  EXPECT_GT(process(from_master(mgmt_body(RF_MGMT_POLL, 1, 0))), 0);
  EXPECT_EQ(station->state, RF_LINK_LOST);
  // The master was heard, so the time moves, but without a beacon before it the POLL cannot
  // establish the link or start the check timer.
  EXPECT_NE(station->last_recv_us, 0u);
  EXPECT_EQ(timer_period_ms(link.timers.check_link), 0u);
}

TEST_F(LinkMgmtTest, HeaderTypeSixIsManagementToo) {
  to_state(RF_LINK_BEACON);
  // Same packet as usual but with header type 6 in place of 5; type 3 is refused in the test of
  // bad packets.
  EXPECT_GT(process(from_master(mgmt_body(RF_MGMT_POLL, 1, 0), 6)), 0);
  EXPECT_EQ(station->state, RF_LINK_ESTABLISHED);
}

TEST_F(LinkMgmtTest, TouchRefreshesTheReceiveTime) {
  to_state(RF_LINK_ESTABLISHED);
  // A tiny old time, so a refresh to the current time is certain to be larger.
  station->last_recv_us = 1;
  std::string log;
  EXPECT_GT(process(from_master(mgmt_body(RF_MGMT_TOUCH, 77)), &log), 0);
  EXPECT_NE(log.find("TOUCH Received from 0xb0b0002, seqn = 77\n"), std::string::npos);
  EXPECT_GT(station->last_recv_us, 1u);
  EXPECT_EQ(station->state, RF_LINK_ESTABLISHED);
}

// STOP and BREAK end only an established link; STOP restarts the chip.
TEST_F(LinkMgmtTest, StopAndBreakOfAnEstablishedLink) {
  const struct {
    uint16_t command;
    const char *log;
    bool restart;
  } cases[] = {{RF_MGMT_STOP, "STOP Received from 0xb0b0002, seqn = 3\n", true},
               {RF_MGMT_BREAK, "BREAK Received from 0xb0b0002, seqn = 3\n", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.log);
    // Before the link is established the command is logged and has no other effect: no control
    // call, no register write, no change of state.
    for (int32_t from : {RF_LINK_LOST, RF_LINK_BEACON}) {
      to_state(from);
      std::string log;
      EXPECT_GT(process(from_master(mgmt_body(c.command, 3)), &log), 0);
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
      EXPECT_EQ(station->state, from);
      EXPECT_TRUE(controls().empty());
      EXPECT_TRUE(lmac_writes().empty());
      // The next round and the climb below start from a lost station, whatever state this round
      // used.
      set_link_state(*station, RF_LINK_LOST);
    }
    to_state(RF_LINK_ESTABLISHED);
    EXPECT_GT(process(from_master(mgmt_body(c.command, 3))), 0);
    EXPECT_EQ(station->state, RF_LINK_LOST);
    EXPECT_EQ(rf_get_link_status(kMasterId), 0);
    // Both commands clear a waiting transmission and set bit 0 of the register; the chip reset
    // below is what sets STOP apart from BREAK.
    EXPECT_TRUE(issued(VANTRX_IOC_TX_STOP_WAIT_CLEAR));
    EXPECT_TRUE(wrote_bits(kRegConfig3, 1));
    EXPECT_EQ(issued(VANTRX_IOC_RESET_RF), c.restart);
    // The timers change over: the link check stops, and the recover and reinit timers start to
    // bring the link back.
    EXPECT_EQ(timer_period_ms(link.timers.check_link), 0u);
    EXPECT_EQ(timer_period_ms(link.timers.recover), kRfRecoverPeriodMs);
    EXPECT_EQ(timer_period_ms(link.timers.reinit), kRfReinitPeriodMs);
    set_link_state(*station, RF_LINK_LOST);
  }
}

class CheckLinkTest : public LinkMgmtTest {
 protected:
  void SetUp() override {
    LinkMgmtTest::SetUp();
    to_state(RF_LINK_ESTABLISHED);
    rf_timer_arm(link.timers.check_link, 600);
  }
  // Picks out the packets sent through the management control call, the way a TOUCH leaves.
  std::vector<SentPacket> touches() {
    std::vector<SentPacket> out;
    for (auto &p : sent())
      if (p.code == VANTRX_IOC_TX_MGMT) out.push_back(p);
    return out;
  }
  // Sets what the next transmissions meet: tx_rc is the driver's result, and history 0 stands for
  // no acknowledgement, 1 for an acknowledged packet. The lock guards the script while both
  // change.
  void answer(int tx_rc, uint64_t history) {
    std::lock_guard lock(script.mu);
    script.tx_rc = tx_rc;
    script.ack = vantrx_ack_list{1, 0, history};
  }
  // Runs one link check at once, without waiting for the timer, and returns what it logged.
  std::string check() {
    testing::internal::CaptureStdout();
    slave_check_link(link, kMasterId, *station);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(CheckLinkTest, RecentTrafficIsNotTouched) {
  const struct {
    const char *name;
    // In each case one time is recent and the other five seconds old; either one is enough to
    // spare the link a TOUCH.
    uint64_t recv_age_us, ack_age_us;
  } cases[] = {{"received 100 ms ago", 100000, 5000000}, {"acknowledged 300 ms ago", 5000000, 300000}};
  for (const auto &c : cases) {
    uint64_t now = rf_now_us();
    station->last_recv_us = now - c.recv_age_us;
    station->last_ack_send_us = now - c.ack_age_us;
    check();
    EXPECT_TRUE(touches().empty()) << c.name;
    EXPECT_EQ(station->state, RF_LINK_ESTABLISHED) << c.name;
  }
}

TEST_F(CheckLinkTest, QuietLinkIsTouchedAndAnAcknowledgedTouchKeepsIt) {
  answer(0, 1);
  // Both times go back 500 ms, because a single recent one would suppress the TOUCH.
  station->last_recv_us = station->last_ack_send_us = rf_now_us() - 500000;
  // Saved before the check, since sending the TOUCH moves the station on to the next number.
  uint16_t seqn = station->seqn;
  std::string log = check();
  EXPECT_NE(log.find("slave_check_link(): Time to check status, timeout = "), std::string::npos) << log;
  auto t = touches();
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(t[0].payload.size(), 4u);
  EXPECT_EQ(t[0].payload, mgmt_body(RF_MGMT_TOUCH, seqn));
  // The header type sits above bit 0 of this byte, so the shift removes that bit before the
  // comparison.
  EXPECT_EQ(t[0].header[10] >> 1, RF_HDR_MGMT);
  // The cast lets the number wrap from 65535 to 0, as the 16-bit field does.
  EXPECT_EQ(station->seqn, uint16_t(seqn + 1));
  // The time was 500 ms old; an age below 200 ms shows that the acknowledged TOUCH refreshed it.
  EXPECT_GT(station->last_ack_send_us, rf_now_us() - 200000);
  EXPECT_EQ(station->state, RF_LINK_ESTABLISHED);
  EXPECT_FALSE(issued(VANTRX_IOC_RESET_RF));
}

TEST_F(CheckLinkTest, SixteenUnansweredTouchesBreakTheLink) {
  const struct {
    const char *name;
    int tx_rc;
    uint64_t history;
    // A driver time-out counts like a missing acknowledgement and is tried 16 times. Another error
    // ends the attempts after the first, and the link is given up in the same way.
    size_t tries;
  } cases[] = {{"not acknowledged", 0, 0, 16}, {"driver time-out", -ETIME, 0, 16}, {"other error", -EIO, 0, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round left the link lost; climbing again also clears the record, so touches()
    // counts this round alone.
    to_state(RF_LINK_ESTABLISHED);
    answer(c.tx_rc, c.history);
    station->last_recv_us = station->last_ack_send_us = rf_now_us() - 500000;
    std::string log = check();
    EXPECT_EQ(touches().size(), c.tries);
    EXPECT_NE(log.find("send_touch(): id = 0xb0b0002, seqn = "), std::string::npos);
    EXPECT_NE(log.find("slave_check_link(): Link is broken\n"), std::string::npos) << log;
    EXPECT_EQ(station->state, RF_LINK_LOST);
    EXPECT_TRUE(issued(VANTRX_IOC_TX_STOP_WAIT_CLEAR));
    EXPECT_TRUE(issued(VANTRX_IOC_RESET_RF));
    EXPECT_EQ(timer_period_ms(link.timers.check_link), 0u);
    EXPECT_EQ(timer_period_ms(link.timers.recover), kRfRecoverPeriodMs);
    EXPECT_EQ(timer_period_ms(link.timers.reinit), kRfReinitPeriodMs);
  }
}

TEST_F(CheckLinkTest, StationThatIsNotEstablishedRestartsTheChip) {
  // Put back by hand to a state the check does not expect: no TOUCH goes out, the chip is
  // restarted and the check timer stops.
  set_link_state(*station, RF_LINK_BEACON);
  check();
  EXPECT_TRUE(touches().empty());
  EXPECT_TRUE(issued(VANTRX_IOC_RESET_RF));
  EXPECT_EQ(timer_period_ms(link.timers.check_link), 0u);
}

// The recover timer drops stations stuck on the way up, by LMAC_CONFIG3 bit 0
// (read from the chip) and the age of the last beacon.
TEST_F(LinkMgmtTest, RecoverDropsStationsStuckOnTheWayUp) {
  // With the bit clear, lost and beacon stations are dropped whatever the age. With it set, a
  // beacon station goes once its beacon is over 5 s old, here by 1 microsecond. An established
  // station stays.
  const struct {
    const char *name;
    int32_t state;
    uint32_t config3;
    uint64_t beacon_age_us;
    bool dropped;
  } cases[] = {
      {"lost, bit clear", RF_LINK_LOST, 0, 0, true},
      {"beacon, bit clear", RF_LINK_BEACON, 0, 1000, true},
      {"beacon, bit set, fresh beacon", RF_LINK_BEACON, 1, 1000000, false},
      {"beacon, bit set, beacon 5 s old", RF_LINK_BEACON, 1, 5000001, true},
      {"lost, bit set", RF_LINK_LOST, 1, 0, false},
      {"established, bit clear", RF_LINK_ESTABLISHED, 0, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    set_link_state(*station, c.state);
    // Time that passes before the check only adds to the age, so 5000001 stays over the limit, and
    // 1 s has ample room below it.
    station->last_beacon_us = rf_now_us() - c.beacon_age_us;
    {
      // The inner block gives the lock back before the calls that follow.
      std::lock_guard lock(script.mu);
      script.reg_value = c.config3;
    }
    clear_script();
    testing::internal::CaptureStdout();
    recover_stations(link);
    std::string log = testing::internal::GetCapturedStdout();
    // The state cannot show that a lost station was dropped, as it is lost before and after; the
    // control call and the log line can.
    EXPECT_EQ(issued(VANTRX_IOC_TX_STOP_WAIT_CLEAR), c.dropped);
    EXPECT_EQ(log.find("Recover state " + std::to_string(c.state) + " to lost link") != std::string::npos, c.dropped)
        << log;
    EXPECT_EQ(station->state, c.dropped ? RF_LINK_LOST : c.state);
  }
}

TEST_F(LinkMgmtTest, PeriodicReinitialisationOnlyWithoutAnEstablishedLink) {
  // With the link up, the periodic call must leave the chip alone, since a reset would cut a
  // working link.
  to_state(RF_LINK_ESTABLISHED);
  periodic_reinit(link);
  EXPECT_FALSE(issued(VANTRX_IOC_RESET_RF));
  set_link_state(*station, RF_LINK_BEACON);
  periodic_reinit(link);
  EXPECT_TRUE(issued(VANTRX_IOC_RESET_RF));
  // A restart also puts a station that had reached the beacon state back to lost, so it must hear
  // a beacon again.
  EXPECT_EQ(station->state, RF_LINK_LOST);
}

}  // namespace
}  // namespace camd::rflink_test
