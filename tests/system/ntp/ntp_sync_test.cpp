// One SNTP exchange against a scripted server: the clock is set from a good
// reply only; replies that do not answer the request, come from elsewhere or
// too late, and jumps too far ahead are refused.
#include <sched.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "ntp_handle.h"
#include "ntp_internal.h"
#include "sntp_responder.h"
#include "temp_root.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// 2031-01-01 00:00:00 UTC.
constexpr int64_t kServerTime = 1924992000;
constexpr int64_t kDay = 86400;

class NtpSyncTest : public RootTest {
 protected:
  void SetUp() override {
    utils_log_init("/tmp/system.log", LOG_LEVEL_TRACE, LOG_LEVEL_TRACE, 1, 1 << 22);
    ntp_handle_uninit();
  }
  void TearDown() override {
    ntp_handle_uninit();
    utils_log_uninit();
  }
  // The server answers every request with a good reply telling `time`.
  void serve(int64_t time) {
    server_.script([time](const SntpBytes &req) { return SntpResponder::Answer{SntpResponder::reply_at(req, time)}; });
  }
  int sync() { return ntp_sync_once("127.0.0.1", server_.port()); }
  // The device clock is within two seconds of t.
  static bool clock_near(int64_t t) { return std::llabs(static_cast<int64_t>(wall_seconds()) - t) <= 2; }
  std::string log() const { return root.read("/tmp/system.log"); }

  SntpResponder server_;
};

TEST_F(NtpSyncTest, GoodReplySetsTheClock) {
  serve(kServerTime);
  ASSERT_EQ(sync(), 0);
  EXPECT_TRUE(clock_near(kServerTime)) << wall_seconds();
  EXPECT_EQ(ntp_handle_sync_times(), 1);
  // The host clock seam moved, not the machine's clock.
  EXPECT_GT(std::llabs(static_cast<int64_t>(time(nullptr)) - kServerTime), kDay) << "machine clock moved";
  const auto req = server_.requests();
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].bytes.size(), 48u);
  EXPECT_EQ(req[0].bytes[0], 0x1B);
  for (const char *line : {"]===>>> ntp sync addr: 127.0.0.1, port: ", "]===>>> get IPv4 addresss: 127.0.0.1",
                           "]recv ntp pack from IP addr: 127.0.0.1", "]g_ntp.lasttimestamp:"}) {
    EXPECT_THAT(log(), HasSubstr(line));
  }
}

// Every kind of reply that does not answer the request leaves the clock alone.
TEST_F(NtpSyncTest, RepliesThatDoNotAnswerAreRefused) {
  struct Case {
    const char *what;
    void (*spoil)(SntpBytes &);
    const char *log;
  } cases[] = {
      {"stale originate", [](SntpBytes &r) { r[31] ^= 0xFF; }, "refused: originate time not echoed"},
      {"client mode", [](SntpBytes &r) { r[0] = 0x1B; }, "refused: not a server reply"},
      {"zero transmit", [](SntpBytes &r) { std::fill(r.begin() + 40, r.end(), 0); }, "refused: no transmit time"},
      {"kiss of death", [](SntpBytes &r) { r[1] = 0; }, "refused: stratum out of range"},
      {"stratum 16", [](SntpBytes &r) { r[1] = 16; }, "refused: stratum out of range"},
      {"short", [](SntpBytes &r) { r.pop_back(); }, "]ntp_sync_once recv error!"},
      {"long", [](SntpBytes &r) { r.push_back(0); }, "]ntp_sync_once recv error!"},
  };
  const int64_t before = wall_seconds();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    server_.script([&c](const SntpBytes &req) {
      SntpBytes r = SntpResponder::reply_at(req, kServerTime);
      c.spoil(r);
      return SntpResponder::Answer{r};
    });
    EXPECT_EQ(sync(), -1);
    EXPECT_THAT(log(), HasSubstr(c.log));
  }
  EXPECT_LE(std::llabs(static_cast<int64_t>(wall_seconds()) - before), 60);
  EXPECT_EQ(ntp_handle_sync_times(), 0);
  EXPECT_THAT(log(), HasSubstr("]ntp_sync_once error error error!"));
}

// A reply from another port of the server's address never reaches the client:
// the exchange ends at its 3 s limit.
TEST_F(NtpSyncTest, ReplyFromAnotherPortIsNotTaken) {
  server_.script([](const SntpBytes &req) {
    SntpResponder::Answer a{SntpResponder::reply_at(req, kServerTime)};
    a.from_other_port = true;
    return a;
  });
  EXPECT_EQ(sync(), -1);
  EXPECT_FALSE(clock_near(kServerTime));
  EXPECT_THAT(log(), HasSubstr("]ntp select timeout IP addr: 127.0.0.1"));
}

TEST_F(NtpSyncTest, LateReplyIsNotTaken) {
  server_.script([](const SntpBytes &req) {
    SntpResponder::Answer a{SntpResponder::reply_at(req, kServerTime)};
    a.delay = 3500ms;
    return a;
  });
  EXPECT_EQ(sync(), -1);
  EXPECT_FALSE(clock_near(kServerTime));
  EXPECT_THAT(log(), HasSubstr("]ntp select timeout IP addr: 127.0.0.1"));
}

// An exchange whose local times lie more than 3 s apart (or backwards: the
// clock was set meanwhile) is not believed.
TEST_F(NtpSyncTest, ExchangeOverThreeSecondsOfLocalTimeIsRefused) {
  // The logged difference is whole seconds of local time across the
  // exchange: the jump plus what the exchange itself took (on a loaded
  // machine up to a few seconds), cut towards zero.
  for (const int64_t jump_ms : {int64_t{10000}, int64_t{-10000}}) {
    server_.script([jump_ms](const SntpBytes &req) {
      SntpResponder::Answer a{SntpResponder::reply_at(req, kServerTime)};
      a.before_reply = [jump_ms] { wall_set_ms(wall_ms() + jump_ms); };
      return a;
    });
    const size_t before = log().size();
    EXPECT_EQ(sync(), -1);
    EXPECT_FALSE(clock_near(kServerTime));
    const std::string text = log().substr(before);
    const size_t at = text.find("]diftime:");
    ASSERT_NE(at, std::string::npos) << text;
    const int logged = std::atoi(text.c_str() + at + std::strlen("]diftime:"));
    EXPECT_GT(std::abs(logged), 3) << text;
    EXPECT_EQ(logged > 0, jump_ms > 0) << text;
  }
}

// After an SNTP setting, a time 200 days further on is refused until the
// process starts again; one 200 days back is taken.
TEST_F(NtpSyncTest, TwoHundredDaysAheadOfTheLastSettingIsRefused) {
  serve(kServerTime);
  ASSERT_EQ(sync(), 0);
  serve(kServerTime + 200 * kDay);
  EXPECT_EQ(sync(), -1);
  EXPECT_TRUE(clock_near(kServerTime));
  EXPECT_THAT(log(), HasSubstr("]ntp timestamp erro "));
  serve(kServerTime - 200 * kDay);
  EXPECT_EQ(sync(), 0);
  EXPECT_TRUE(clock_near(kServerTime - 200 * kDay));
  EXPECT_EQ(ntp_handle_sync_times(), 2);
  // A new run (the handle cleared) takes any time again.
  ntp_handle_uninit();
  serve(kServerTime + 400 * kDay);
  EXPECT_EQ(sync(), 0);
  EXPECT_TRUE(clock_near(kServerTime + 400 * kDay));
}

// A clock that is right is not stepped back to the start of its second.
TEST_F(NtpSyncTest, AClockThatIsRightKeepsItsFraction) {
  for (int64_t fraction_ms : {500, 900}) {
    SCOPED_TRACE(fraction_ms);
    ntp_handle_uninit();
    ASSERT_EQ(wall_set_ms(kServerTime * 1000 + fraction_ms), 0);
    const int64_t before = wall_ms();
    serve(kServerTime);
    ASSERT_EQ(sync(), 0);
    EXPECT_GE(wall_ms(), before);
    EXPECT_TRUE(clock_near(kServerTime));
  }
}

// NTP seconds wrap on 2036-02-07 at 06:28:16 UTC. The server's time is taken
// whichever sides of the wrap the device's clock and the server's lie on,
// within 68 years of each other (an unset clock of 1970 and a server of 2037).
TEST_F(NtpSyncTest, TheServersTimeIsTakenAcrossTheWrapOfTheNtpSeconds) {
  constexpr int64_t kWrap = 2085978496;
  const struct {
    const char *what;
    int64_t local, server;
  } cases[] = {
      {"clock before the wrap, server after", kWrap - 20, kWrap + 100},
      {"clock after the wrap, server before", kWrap + 100, kWrap - 3600},
      {"both after the wrap", kWrap + 50, kWrap + 3600},
      {"unset clock, server in 2037", 86400, 2114380800},
      {"unset clock, server in 2031", 86400, kServerTime},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ntp_handle_uninit();
    ASSERT_EQ(wall_set_ms(c.local * 1000), 0);
    serve(c.server);
    ASSERT_EQ(sync(), 0);
    EXPECT_TRUE(clock_near(c.server)) << wall_seconds();
    // And the next exchange, from there, stays there.
    ASSERT_EQ(sync(), 0);
    EXPECT_TRUE(clock_near(c.server)) << wall_seconds();
  }
}

TEST_F(NtpSyncTest, EmptyServerNameIsReported) {
  EXPECT_EQ(ntp_sync_once("", 123), -1);
  EXPECT_THAT(log(), HasSubstr("]ntp server name is empty"));
  EXPECT_EQ(ntp_handle_sync_times(), 0);
}

// A name that no resolver knows is looked up in a network namespace of the
// test's own (its loopback only, down), so the query reaches no server.
TEST_F(NtpSyncTest, UnresolvableServerNameIsReported) {
  bool isolated = false;
  int rc = 0;
  std::thread lookup([&] {
    if (unshare(CLONE_NEWNET) != 0) return;
    isolated = true;
    rc = ntp_sync_once("no-such-time-server.invalid", 123);
  });
  lookup.join();
  if (!isolated) GTEST_SKIP() << "no network namespace can be made here";
  EXPECT_EQ(rc, -1);
  EXPECT_THAT(log(), HasSubstr("]CEasySocket::Connect error [getaddrinfo error]"));
  EXPECT_THAT(log(), HasSubstr("]ntp server no-such-time-server.invalid cannot be resolved: "));
  EXPECT_EQ(ntp_handle_sync_times(), 0);
}

// A name with several addresses: they are tried in order until one answers.
TEST_F(NtpSyncTest, HostNameIsResolved) {
  serve(kServerTime);
  ASSERT_EQ(ntp_sync_once("localhost", server_.port()), 0);
  EXPECT_TRUE(clock_near(kServerTime));
  EXPECT_THAT(log(), HasSubstr("]===>>> get IPv4 addresss: 127.0.0.1"));
}

}  // namespace
}  // namespace camd::test
