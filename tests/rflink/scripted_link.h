#pragma once
// The link layer against scripted device nodes: a published library context
// with a link-task context (no thread: the tests call the link thread's steps
// themselves), its timers, and one station for the master.
#include <sys/timerfd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "link/rf_link_ctx.h"
#include "link/rf_station.h"
#include "link/rf_timer.h"
#include "lmac/lmac_dev.h"
#include "rf_packets.h"
#include "rf_test_context.h"
#include "scripted_nodes.h"

namespace camd::rflink_test {

inline constexpr uint32_t kLocalId = 0x0C0A0001;
inline constexpr uint32_t kMasterId = 0x0B0B0002;

class ScriptedLinkTest : public ScriptedNodeTest {
 protected:
  void SetUp() override {
    ScriptedNodeTest::SetUp();
    ASSERT_GE(dalfam_lmac_open_spi(), 0);
    ctx->link = &link;
    // Restarts of the chip pass the VCO calibration at once and find the AC board.
    script.reg_value = 0xFFFF0;
    ctx->lmac.cal7_wait_ms = ctx->lmac.cal8_wait_ms = ctx->lmac.vco_wait_ms = 1;
    for (int i = 0; i < RF_PERIOD_COUNT; ++i) link.period_ms[i] = kRfDefaultPeriodMs[i];
    link.timers.check_link = create_timer();
    link.timers.recover = create_timer();
    link.timers.reinit = create_timer();
    const int32_t slots[kRfSlots] = {0, 1, 2, 3};
    set_remote_id(link, &kMasterId, 1, slots);
    station = rf_find_station(link, kMasterId);
    ASSERT_NE(station, nullptr);
    clear_script();
  }
  void TearDown() override {
    for (int fd : {link.timers.check_link, link.timers.recover, link.timers.reinit}) close(fd);
    ScriptedNodeTest::TearDown();
  }

  void clear_script() {
    std::lock_guard lock(script.mu);
    script.sent.clear();
    script.regs.clear();
    script.reg_sets.clear();
    script.controls.clear();
  }
  void queue_packet(const std::vector<uint8_t> &bytes) {
    std::lock_guard lock(script.mu);
    script.rx.push_back(RxReply{0, bytes});
  }
  std::vector<SentPacket> sent() {
    std::lock_guard lock(script.mu);
    return script.sent;
  }
  std::vector<unsigned long> controls() {
    std::lock_guard lock(script.mu);
    return script.controls;
  }
  // LMAC register writes (register, value) in order.
  std::vector<std::pair<int, uint32_t>> lmac_writes() {
    std::lock_guard lock(script.mu);
    std::vector<std::pair<int, uint32_t>> out;
    for (const auto &a : script.reg_sets)
      if (a.bank == 0) out.emplace_back(a.addr, a.value);
    return out;
  }
  // Whether the timer runs (its period in ms, 0 = disarmed).
  static uint32_t timer_period_ms(int fd) {
    struct itimerspec its {};
    timerfd_gettime(fd, &its);
    return static_cast<uint32_t>(its.it_interval.tv_sec * 1000 + its.it_interval.tv_nsec / 1000000);
  }

  TestContext ctx{kLocalId};
  RfLinkTaskCtx link;
  RfStat *station = nullptr;
};

// A management body: command, seqn, and for a POLL slot index and flags.
inline std::vector<uint8_t> mgmt_body(uint16_t command, uint16_t seqn, int slot = -1, uint8_t flags = 15) {
  std::vector<uint8_t> b{uint8_t(command), uint8_t(command >> 8), uint8_t(seqn), uint8_t(seqn >> 8)};
  if (slot >= 0) {
    b.push_back(uint8_t(slot));
    b.push_back(flags);
  }
  return b;
}

inline std::vector<uint8_t> from_master(const std::vector<uint8_t> &body, uint8_t type = 5) {
  return rx_packet(body, RxPacket{.type = type, .src = kMasterId, .dst = kLocalId});
}

}  // namespace camd::rflink_test
