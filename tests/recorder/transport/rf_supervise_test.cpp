// The link supervision pass by pass: the recorder's heartbeat time-out, the
// signal reports while logged in and the driver's interrupt counter.
#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

#include "nvr_tx.h"
#include "rf_supervise.h"

namespace {

struct FakeLink {
  int link = 1;
  int status = CONNECT_STATUS_LOGGED_IN;
  uint64_t sent = 0, unacked = 0;
  std::vector<int> reports;
  int reboots = 0;
  bool interrupt_file = false;
  bool interrupt_readable = true;
  uint64_t interrupts = 0;
  int interrupt_reads = 0;

  std::atomic<int> link_flag{0};
  std::atomic<int> heartbeat{0};

  RfSupervisor supervisor() {
    RfSupervisor::Env env;
    env.link_status = [this] { return link; };
    env.connect_status = [this] { return status; };
    env.per_totals = [this](uint64_t *s, uint64_t *u) {
      *s = sent;
      *u = unacked;
    };
    env.signal_report = [this](int level) { reports.push_back(level); };
    env.reboot = [this] { reboots++; };
    env.interrupt_file_exists = [this] { return interrupt_file; };
    env.read_interrupts = [this](uint64_t *c) {
      interrupt_reads++;
      if (!interrupt_readable) return false;
      *c = interrupts;
      return true;
    };
    return RfSupervisor(env, {link_flag, heartbeat});
  }
};

TEST(RfSupervise, SilentRecorderRebootsOnThe71stPassWhileLoggedIn) {
  FakeLink f;
  RfSupervisor sup = f.supervisor();
  for (int i = 0; i < kRfHeartbeatTimeoutPasses - 1; i++) sup.pass();
  EXPECT_EQ(f.reboots, 0);
  EXPECT_EQ(f.link_flag.load(), 1);
  sup.pass();
  EXPECT_EQ(f.reboots, 1);
}

TEST(RfSupervise, AnyPacketFromTheRecorderRestartsTheCount) {
  FakeLink f;
  RfSupervisor sup = f.supervisor();
  for (int i = 0; i < 200; i++) {
    if (i % 60 == 59) f.heartbeat = 0;  // what the transport's packet slot does
    sup.pass();
  }
  EXPECT_EQ(f.reboots, 0);
}

TEST(RfSupervise, NoTimeOutUnlessLinkedAndLoggedIn) {
  for (auto [link, status] : {std::pair{1, CONNECT_STATUS_LINKED}, std::pair{1, CONNECT_STATUS_LOGIN_FAILED},
                              std::pair{0, CONNECT_STATUS_LOGGED_IN}}) {
    FakeLink f;
    f.link = link;
    f.status = status;
    RfSupervisor sup = f.supervisor();
    for (int i = 0; i < 200; i++) sup.pass();
    EXPECT_EQ(f.reboots, 0) << link << " " << status;
    EXPECT_TRUE(f.reports.empty());
  }
}

TEST(RfSupervise, SignalReportAtOnceAfterALinkChangeThenEveryTwentyPasses) {
  FakeLink f;
  RfSupervisor sup = f.supervisor();
  sup.pass();
  ASSERT_EQ(f.reports, std::vector<int>{5});  // nothing sent yet: level 5
  // 100 chunks sent in batches, 37 of them not acknowledged.
  f.sent = 100;
  f.unacked = 37;
  for (int i = 1; i < kRfSignalReportPasses; i++) sup.pass();
  EXPECT_EQ(f.reports.size(), 1u);
  sup.pass();
  ASSERT_EQ(f.reports, (std::vector<int>{5, 4}));
  // Only what happened since the last report counts.
  f.sent = 200;
  f.heartbeat = 0;
  for (int i = 0; i < kRfSignalReportPasses; i++) sup.pass();
  EXPECT_EQ(f.reports, (std::vector<int>{5, 4, 5}));

  // A link that drops and comes back reports on its first pass again.
  f.link = 0;
  sup.pass();
  f.link = 1;
  f.sent = 300;
  f.unacked = 137;  // all 100 chunks since the last report lost
  sup.pass();
  EXPECT_EQ(f.reports, (std::vector<int>{5, 4, 5, 0}));
}

TEST(RfSupervise, InterruptCounterIsCheckedEveryTenthPassWhenTheDriverOffersIt) {
  FakeLink f;
  f.status = CONNECT_STATUS_LINKED;
  RfSupervisor sup = f.supervisor();
  for (int i = 0; i < 30; i++) sup.pass();
  EXPECT_EQ(f.interrupt_reads, 0);
  EXPECT_EQ(sup.passes(), 0);  // without the file the pass counter stands still

  f.interrupt_file = true;
  for (int i = 0; i < 30; i++) {
    f.interrupts += 7;
    sup.pass();
  }
  EXPECT_EQ(f.interrupt_reads, 3);  // passes 0, 10 and 20
  ASSERT_EQ(sup.passes(), 30);
  EXPECT_EQ(f.reboots, 0);

  // An unreadable file costs a pass without advancing the counter: the check
  // is tried again on the next pass.
  f.interrupt_readable = false;
  for (int i = 0; i < 3; i++) sup.pass();
  EXPECT_EQ(sup.passes(), 30);
  EXPECT_EQ(f.interrupt_reads, 6);
  f.interrupt_readable = true;
  f.interrupts += 7;
  sup.pass();
  EXPECT_EQ(sup.passes(), 31);
  EXPECT_EQ(f.reboots, 0);

  // A counter that stands still between two checks reboots.
  for (int i = 0; i < 9; i++) sup.pass();
  EXPECT_EQ(f.reboots, 0);
  sup.pass();
  EXPECT_EQ(f.reboots, 1);
}

}  // namespace
