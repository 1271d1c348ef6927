// Pairing on the link thread against scripted device nodes: the chip's pairing
// mode, the handshake with its response on the air, USER data in both
// directions, and the pairing packets that are dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/rf_api.h"
#include "frame/rf_io.h"
#include "link/rf_mgmt.h"
#include "pairing/rf_pairing.h"
#include "scripted_link.h"

namespace camd::rflink_test {
namespace {

constexpr uint8_t kRegRfCh = 0x04;
constexpr uint8_t kRegMasterId = 0x0C;
constexpr uint8_t kRegSlaveId = 0x0D;
// 24149 in decimal, which is how the log lines below print it.
constexpr uint32_t kSession = 0x5E55;

// Counts the callbacks. start() passes its address as the user pointer, through which on_read()
// and on_event() reach it.
struct Calls {
  int ready = 0;
  int reads = 0;
};

void on_read(void *user) { static_cast<Calls *>(user)->reads++; }
void on_event(int event, void *user) {
  if (event == RF_PAIRING_EVENT_READY) static_cast<Calls *>(user)->ready++;
}

// Builds a full-size pairing payload whatever the amount of data. A negative length_field means
// the true size of data; another value is written as given, so that a packet can claim 200 bytes
// while carrying 64.
std::vector<uint8_t> pairing_body(uint32_t session, uint8_t kind, const std::vector<uint8_t> &data = {},
                                  int length_field = -1, uint8_t command = kRfPairingBeacon) {
  RfPairingPayload p{};
  p.session_id = session;
  p.command = command;
  p.seqn = 9;
  p.kind = kind;
  p.data_length = static_cast<uint16_t>(length_field >= 0 ? length_field : int(data.size()));
  // Skipped for empty data, whose pointer may be null, which memcpy does not allow even for zero
  // bytes. Data longer than the payload's array is cut to fit.
  if (!data.empty()) std::memcpy(p.data, data.data(), std::min<size_t>(data.size(), sizeof(p.data)));
  std::vector<uint8_t> b(sizeof(p));
  std::memcpy(b.data(), &p, sizeof(p));
  return b;
}

class PairingTest : public ScriptedLinkTest {
 protected:
  // The group becomes the top byte of both pairing ids: 0x12 gives master 0x12FFFFFF and slave
  // 0x12FFFFFE. The default 0 stands for 0xFF, so the ids are then 0xFFFFFFFF and 0xFFFFFFFE.
  void start(uint8_t group = 0) {
    RfLinkRequest r{};
    r.command = RF_REQ_START_PAIRING;
    r.pairing = {on_read, on_event, &calls, group};
    rf_pairing_start(link, r);
  }
  // A pairing packet of the master, handled as the link thread does.
  std::string hear(const std::vector<uint8_t> &body, uint8_t type = 0) {
    // Sent from the master id of group 0, so the tests that use hear() start pairing with the
    // default group.
    queue_packet(rx_packet(body, {.type = type, .src = rf_pairing_master_id(0), .dst = 0}));
    testing::internal::CaptureStdout();
    process_packet_from_spi(link);
    return testing::internal::GetCapturedStdout();
  }
  // Brings pairing to the ready state with kSession as its session, then clears the script, so
  // that the answer to the SYS beacon is not counted among the packets a test sends.
  void handshake() {
    start();
    hear(pairing_body(kSession, kRfPairingSys));
    ASSERT_EQ(link.pairing.state, RF_PAIRING_READY);
    clear_script();
  }
  // Returns an all-zero payload if nothing was sent or the size is wrong, so the session check in
  // the calling test fails instead of reading past the packet.
  RfPairingPayload last_sent_payload() {
    auto s = sent();
    RfPairingPayload p{};
    if (!s.empty() && s.back().payload.size() == sizeof(p)) std::memcpy(&p, s.back().payload.data(), sizeof(p));
    return p;
  }

  Calls calls;
};

TEST_F(PairingTest, StartDropsTheLinkAndMovesTheChipToThePairingChannel) {
  // Gives the start something to undo: an established link and a running check timer. Afterwards
  // the link must be lost and all three timers disarmed, with a period of 0.
  set_link_state(*station, RF_LINK_ESTABLISHED);
  rf_timer_arm(link.timers.check_link, 600);
  start(0x12);
  EXPECT_EQ(link.pairing.state, RF_PAIRING_STARTED);
  EXPECT_EQ(station->state, RF_LINK_LOST);
  auto writes = lmac_writes();
  // Looks for the write anywhere in the list, so the order of the register writes is left open.
  auto has = [&](int reg, uint32_t v) { return std::find(writes.begin(), writes.end(), std::pair{reg, v}) != writes.end(); };
  EXPECT_TRUE(has(kRegMasterId, 0x12FFFFFF));
  EXPECT_TRUE(has(kRegSlaveId, 0x12FFFFFE));
  EXPECT_TRUE(has(kRegRfCh, 120));
  for (int fd : {link.timers.check_link, link.timers.recover, link.timers.reinit}) EXPECT_EQ(timer_period_ms(fd), 0u);

  // A second start only takes the new callbacks and ids.
  clear_script();
  // Pairing is already running, so the chip is not set up again: the new slave id is taken into
  // the state, but no register is written.
  start(0x13);
  EXPECT_TRUE(lmac_writes().empty());
  EXPECT_EQ(link.pairing.slave_id, 0x13FFFFFEu);
}

// The first SYS beacon fixes the session id, moves pairing to ready and raises the ready event.
// Each one heard is answered, so a master that missed the response can ask again.
TEST_F(PairingTest, SysBeaconIsAnsweredAndCompletesTheHandshakeOnce) {
  start();
  std::string log = hear(pairing_body(kSession, kRfPairingSys));
  EXPECT_NE(log.find("PAIRING BEACON Received from 0xffffffff\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SYS packet, session id = 24149, seqn = 9\n"), std::string::npos) << log;
  EXPECT_NE(log.find("send_pairing_response(): seqn = "), std::string::npos) << log;
  EXPECT_EQ(link.pairing.state, RF_PAIRING_READY);
  EXPECT_EQ(calls.ready, 1);

  auto s = sent();
  ASSERT_EQ(s.size(), 1u);
  // The response goes out through the management call but carries a beacon header, with the
  // pairing slave id as source and 0 as destination.
  EXPECT_EQ(s[0].code, VANTRX_IOC_TX_MGMT);
  RfMacHeader mac = unpack_mac_header(s[0].header.data() + kPhyHeaderLen);
  EXPECT_EQ(mac.header_type, RF_HDR_BEACON);
  EXPECT_EQ(mac.src_id, 0xFFFFFFFEu);
  EXPECT_EQ(mac.dst_id, 0u);
  RfPairingPayload p = last_sent_payload();
  EXPECT_EQ(p.session_id, kSession);
  EXPECT_EQ(p.command, kRfPairingResponse);
  EXPECT_EQ(p.kind, kRfPairingSys);
  EXPECT_EQ(p.data_length, 0);

  // Later SYS beacons are answered again without a second event.
  hear(pairing_body(kSession, kRfPairingSys));
  // The script was not cleared in between, so this counts both responses.
  EXPECT_EQ(sent().size(), 2u);
  EXPECT_EQ(calls.ready, 1);
}

// In the started state a USER packet is logged but neither queued nor announced, and sending is
// refused as well, since no session has been agreed yet.
TEST_F(PairingTest, UserDataBeforeTheHandshakeIsDropped) {
  start();
  std::string log = hear(pairing_body(kSession, kRfPairingUser, {1, 2, 3}));
  EXPECT_NE(log.find("USER packet, session id = 24149"), std::string::npos) << log;
  EXPECT_EQ(calls.reads, 0);
  uint8_t buf[8];
  EXPECT_EQ(rf_recv_pairing_data(buf, sizeof(buf)), -1);
  EXPECT_EQ(rf_send_pairing_data(buf, 4), -1);  // nothing goes out before the handshake
  EXPECT_TRUE(sent().empty());
}

TEST_F(PairingTest, UserDataIsQueuedCutToItsBytesAndTakenOnce) {
  handshake();
  std::vector<uint8_t> eight{1, 2, 3, 4, 5, 6, 7, 8};
  hear(pairing_body(kSession, kRfPairingUser, eight));
  EXPECT_EQ(calls.reads, 1);
  uint8_t small[4];
  // A buffer shorter than the message gets its first bytes, and the rest is lost: bytes 5 to 8
  // cannot be fetched by a second call.
  EXPECT_EQ(rf_recv_pairing_data(small, sizeof(small)), 4);
  EXPECT_EQ(std::vector<uint8_t>(small, small + 4), std::vector<uint8_t>(eight.begin(), eight.begin() + 4));
  EXPECT_EQ(rf_recv_pairing_data(small, sizeof(small)), -1);  // the message is gone

  // A length field above 64 never reaches past the 64 data bytes.
  std::vector<uint8_t> full(64);
  for (size_t i = 0; i < full.size(); ++i) full[i] = uint8_t(i);
  // The packet claims 200 bytes, but the queued message is limited to the 64 that the payload can
  // hold.
  hear(pairing_body(kSession, kRfPairingUser, full, 200));
  uint8_t big[128] = {};
  EXPECT_EQ(rf_recv_pairing_data(big, sizeof(big)), 64);
  EXPECT_EQ(std::vector<uint8_t>(big, big + 64), full);
}

TEST_F(PairingTest, FullQueueDropsFurtherMessages) {
  handshake();
  for (uint8_t i = 0; i < 6; ++i) hear(pairing_body(kSession, kRfPairingUser, {i}));
  // The read callback runs for each of the six messages, also for the two that found the queue
  // full. A reader must therefore go by the return value of rf_recv_pairing_data() and not by the
  // number of callbacks.
  EXPECT_EQ(calls.reads, 6);
  uint8_t b = 0xFF;
  // The queue holds four messages and keeps the oldest, so 0 to 3 come out in order and 4 and 5
  // are gone.
  for (uint8_t i = 0; i < 4; ++i) {
    ASSERT_EQ(rf_recv_pairing_data(&b, 1), 1);
    EXPECT_EQ(b, i);
  }
  EXPECT_EQ(rf_recv_pairing_data(&b, 1), -1);
}

// The cases run one after another on the same session. The last log still names 24149, so the
// dropped packets before it did not change the session id.
TEST_F(PairingTest, PacketsThatAreNotForThisSessionAreDropped) {
  handshake();
  const struct {
    const char *name;
    std::vector<uint8_t> body;
    uint8_t type;
    const char *log;
  } cases[] = {
      {"other session", pairing_body(kSession + 1, kRfPairingUser, {1}), 0,
       "process_beacon_packet(): Mismatched session id: 24150 != 24149\n"},
      {"management packet", mgmt_body(RF_MGMT_POLL, 1, 0), 5, "Unknown header type = 5 from 0xffffffff\n"},
      {"short payload", std::vector<uint8_t>(20, 0), 0, "Ignore truncated packet: length = 20\n"},
      {"unknown kind", pairing_body(kSession, 'X', {1}), 0, "Unknown packet type = 88\n"},
      {"unknown command", pairing_body(kSession, kRfPairingUser, {1}, -1, 3), 0,
       "Unknown payload command = 3 from 0xffffffff\n"},
      {"response of another session", pairing_body(kSession + 2, kRfPairingUser, {1}, -1, kRfPairingResponse), 0,
       "process_beacon_response_packet(): Mismatched session id: 24151 != 24149\n"},
  };
  for (const auto &c : cases) {
    std::string log = hear(c.body, c.type);
    EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
    uint8_t b;
    EXPECT_EQ(rf_recv_pairing_data(&b, 1), -1) << c.name;
  }
  EXPECT_EQ(calls.reads, 0);
  // None of the dropped packets is answered either.
  EXPECT_TRUE(sent().empty());
}

TEST_F(PairingTest, SentUserDataIsCutTo64Bytes) {
  handshake();
  std::vector<uint8_t> data(100, 0x5A);
  // Returns the number of bytes sent, not the number asked for: of 100 bytes the last 36 are left
  // to the caller.
  EXPECT_EQ(rf_send_pairing_data(data.data(), 100), 64);
  RfPairingPayload p = last_sent_payload();
  EXPECT_EQ(p.session_id, kSession);
  // The slave's USER data travels under the response command; the kind field tells it from the
  // handshake answer.
  EXPECT_EQ(p.command, kRfPairingResponse);
  EXPECT_EQ(p.kind, kRfPairingUser);
  EXPECT_EQ(p.data_length, 64);
  EXPECT_EQ(p.zero1, 0);
  EXPECT_EQ(rf_send_pairing_data(data.data(), 8), 8);
  EXPECT_EQ(last_sent_payload().data_length, 8);
}

// Stopping undoes what the start did: the link's own ids and channel go back into the chip, the
// recover timer runs again and the RF part is reset. Session and queue are emptied, so nothing
// carries over into a later pairing.
TEST_F(PairingTest, StopRestoresTheLinkSettingsAndRestartsTheChip) {
  handshake();
  hear(pairing_body(kSession, kRfPairingUser, {1}));
  rf_pairing_stop(link);
  EXPECT_EQ(link.pairing.state, RF_PAIRING_IDLE);
  EXPECT_EQ(link.pairing.session_id, 0u);
  uint8_t b;
  EXPECT_EQ(rf_recv_pairing_data(&b, 1), -1);  // the queue was cleared
  auto writes = lmac_writes();
  auto has = [&](int reg, uint32_t v) { return std::find(writes.begin(), writes.end(), std::pair{reg, v}) != writes.end(); };
  EXPECT_TRUE(has(kRegMasterId, kMasterId));
  EXPECT_TRUE(has(kRegSlaveId, kLocalId));
  EXPECT_TRUE(has(kRegRfCh, 0));
  EXPECT_EQ(timer_period_ms(link.timers.recover), kRfRecoverPeriodMs);
  bool reset = false;
  // The reset may stand anywhere among the control codes, so the whole list is searched.
  for (unsigned long c : controls()) reset = reset || c == VANTRX_IOC_RESET_RF;
  EXPECT_TRUE(reset);

  // Back to the station logic: a beacon of the master counts again.
  queue_packet(from_master({0, 0, 0, 0}, 0));
  // The same call fed the pairing code while pairing ran; in the idle state it hands the packet to
  // the station.
  process_packet_from_spi(link);
  EXPECT_EQ(station->state, RF_LINK_BEACON);
}

}  // namespace
}  // namespace camd::rflink_test
