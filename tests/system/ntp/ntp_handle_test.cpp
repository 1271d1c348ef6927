// The "ntp" thread: a sync at start, retries after failures, syncs on request
// and every refresh_time, the direct clock setting and the zone file.
#include "ntp_handle.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "sntp_responder.h"
#include "temp_root.h"
#include "thread_names.h"
#include "utils_log.h"
#include "wait_until.h"
#include "wall_clock.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr int64_t kServerTime = 1924992000;  // 2031-01-01

class NtpHandleTest : public RootTest {
 protected:
  void SetUp() override {
    utils_log_init("/tmp/system.log", LOG_LEVEL_TRACE, LOG_LEVEL_TRACE, 1, 1 << 22);
    conf_.zone = 28800;
    conf_.ntp.port = server_.port();
    conf_.ntp.enable = 1;
    conf_.ntp.refresh_time = 300;
    std::snprintf(conf_.ntp.server, sizeof conf_.ntp.server, "127.0.0.1");
    server_.script([](const SntpBytes &req) { return SntpResponder::Answer{SntpResponder::reply_at(req, kServerTime)}; });
  }
  void TearDown() override {
    ntp_handle_uninit();
    utils_log_uninit();
  }
  size_t requests() const { return server_.requests().size(); }
  std::chrono::steady_clock::duration gap(size_t i) const {
    auto r = server_.requests();
    return r.at(i).at - r.at(i - 1).at;
  }
  std::string log() const { return root.read("/tmp/system.log"); }

  SystemNtpConf conf_{};
  SntpResponder server_;
};

TEST_F(NtpHandleTest, InitWritesTheZoneAndStartSyncsOnce) {
  ASSERT_EQ(ntp_handle_init(&conf_), 0);
  EXPECT_EQ(root.read("/etc/TZ"), "GMT-08:00\n");
  EXPECT_EQ(ntp_handle_sync_times(), 0);
  ASSERT_EQ(ntp_handle_start(), 0);
  ASSERT_TRUE(wait_until([] { return ntp_handle_sync_times() == 1; }, 5s));
  EXPECT_TRUE(wait_until([] { return threads_named("ntp") == 1; }, 2s));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(requests(), 1u);  // nothing more until refresh_time has passed
  EXPECT_LE(std::llabs(static_cast<int64_t>(wall_seconds()) - kServerTime), 3);
  EXPECT_THAT(log(), HasSubstr("]ntp sync successful"));
  ASSERT_EQ(ntp_handle_stop(), 0);
  EXPECT_EQ(threads_named("ntp"), 0u);
  EXPECT_EQ(ntp_handle_init(nullptr), -1);
}

// A failed exchange is tried again about every 5.5 s until one succeeds.
TEST_F(NtpHandleTest, FailureIsRetriedAfterFiveSeconds) {
  std::atomic<int> asked{0};
  server_.script([&asked](const SntpBytes &req) {
    SntpBytes r = SntpResponder::reply_at(req, kServerTime);
    if (asked++ < 2) r[1] = 0;  // refused twice
    return SntpResponder::Answer{r};
  });
  ASSERT_EQ(ntp_handle_init(&conf_), 0);
  ASSERT_EQ(ntp_handle_start(), 0);
  ASSERT_TRUE(wait_until([] { return ntp_handle_sync_times() == 1; }, 30s));
  ASSERT_EQ(requests(), 3u);
  EXPECT_GE(gap(1), 5s);
  EXPECT_GE(gap(2), 5s);
  EXPECT_THAT(log(), HasSubstr("]ntp sync faild"));
}

TEST_F(NtpHandleTest, SyncOnRequestAndEveryRefreshTime) {
  conf_.ntp.refresh_time = 2;
  ASSERT_EQ(ntp_handle_init(&conf_), 0);
  ASSERT_EQ(ntp_handle_start(), 0);
  ASSERT_TRUE(wait_until([&] { return requests() >= 3; }, 20s));
  EXPECT_GE(gap(1), 2s);
  EXPECT_GE(gap(2), 2s);
  // A request is served at the next tick, long before the 300 s refresh.
  conf_.ntp.refresh_time = 300;
  std::this_thread::sleep_for(1s);
  const size_t before = requests();
  std::this_thread::sleep_for(1500ms);
  ASSERT_EQ(requests(), before);
  ASSERT_EQ(ntp_handle_sync_immediately(), 0);
  EXPECT_TRUE(wait_until([&] { return requests() == before + 1; }, 5s));
}

// A time set directly counts as a clock setting, even when SNTP never worked.
TEST_F(NtpHandleTest, DirectSettingCounts) {
  server_.script(nullptr);
  ASSERT_EQ(ntp_handle_init(&conf_), 0);
  EXPECT_EQ(ntp_handle_sync_times(), 0);
  ASSERT_EQ(ntp_handle_set_time(1800000000u), 0);
  EXPECT_EQ(ntp_handle_sync_times(), 1);
  EXPECT_LE(std::llabs(static_cast<int64_t>(wall_seconds()) - 1800000000), 2);
  // Local time follows the zone file: 1800000000 is 2027-01-15 08:00 UTC.
  struct tm local {};
  ASSERT_TRUE(local_tm(1800000000, &local));
  EXPECT_EQ(local.tm_hour, 16);
  ntp_handle_uninit();
  EXPECT_EQ(ntp_handle_sync_times(), 0);
}

}  // namespace
}  // namespace camd::test
