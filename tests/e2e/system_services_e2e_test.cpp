// The camd program with its system services against real far ends: the time
// of a real NTP server on the camera's LAN, and the light sensor of the board.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "camd_process.h"
#include "lan_namespace.h"
#include "temp_root.h"
#include "time_server.h"
#include "wait_until.h"

namespace {

using camd::test::CamdProcess;
using camd::test::LanNamespace;
using camd::test::TimeServer;
using camd::test::wait_until;
using namespace std::chrono_literals;

// 2021-01-01 00:00:00 UTC: where the camera's clock stands before it syncs.
constexpr time_t kUnsetClock = 1609459200;
// The zone of the test: 5 h 30 min east of UTC.
constexpr int kZone = 19800;

class SystemServicesE2E : public camd::test::RootTest {
 protected:
  std::string console() const { return root.read("/tmp/camd.out"); }
  bool console_has(const std::string &needle) const { return console().find(needle) != std::string::npos; }
  // UTC seconds of the local time stamp on the first console line holding
  // needle, read in the given zone; -1 when there is none.
  time_t stamp_of(const std::string &needle, int zone) const {
    const std::string text = console();
    const size_t at = text.find(needle);
    if (at == std::string::npos) return -1;
    const size_t line = text.rfind('\n', at);
    const std::string head = text.substr(line == std::string::npos ? 0 : line + 1, at);
    // The line starts with its colour code, then "YYYY/MM/DD HH:MM:SS".
    size_t stamp = 0;
    while (stamp + 5 < head.size() && !(head[stamp] >= '0' && head[stamp] <= '9' && head[stamp + 4] == '/')) ++stamp;
    struct tm tm {};
    if (std::sscanf(head.c_str() + stamp, "%4d/%2d/%2d %2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6) {
      return -1;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return timegm(&tm) - zone;
  }
  void stop(CamdProcess &camd) {
    ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
    int status = 0;
    EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 20s));
  }
};

// The camera starts with a clock that was never set, on a LAN whose server is
// chronyd serving the machine's clock: the ntp thread takes that time, and the
// log's local time follows it in the configured zone.
TEST_F(SystemServicesE2E, CameraTakesTheTimeOfTheServerAtStart) {
  root.write("/mnt/config/json/app.json",
             R"({"capset":{"network_capset":{"type":1,"net_tools":1},"system_capset":{"ntp":1}}})");
  root.write("/mnt/config/json/system.json",
             R"({"time":{"zone":)" + std::to_string(kZone) +
                 R"(,"ntp":{"port":123,"enable":1,"refresh_time":300,"server":"192.168.1.1"}}})");
  root.write("/var/lib/hostclock/offset_ms", std::to_string((kUnsetClock - time(nullptr)) * 1000));
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  TimeServer server(root, lan.lan_ns(), LanNamespace::kLanAddress);
  if (!server.available()) GTEST_SKIP() << "chronyd is not installed";

  const time_t start = time(nullptr);
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()});
  ASSERT_TRUE(wait_until([&] { return console_has("]ntp sync successful"); }, 180s)) << console();
  const time_t end = time(nullptr);

  // Before the sync the log told the unset clock's time, afterwards the
  // server's, both as local time of the zone.
  const time_t before = stamp_of("]===>>> ntp sync addr: 192.168.1.1, port: 123", kZone);
  EXPECT_GE(before, kUnsetClock);
  EXPECT_LT(before, kUnsetClock + 300);
  const time_t after = stamp_of("]ntp sync successful", kZone);
  EXPECT_GE(after, start - 3);
  EXPECT_LE(after, end + 3);
  EXPECT_EQ(root.read("/etc/TZ"), "GMT-05:30\n");
  EXPECT_TRUE(console_has("]recv ntp pack from IP addr: 192.168.1.1")) << console();
  stop(camd);
}

// The light level written to the board's sensor switches the camera to night
// (IR LEDs on, the filter's coil at rest after its pulse) and back to day.
TEST_F(SystemServicesE2E, LightLevelSwitchesToNightAndBack) {
  // Board lines: the IR LEDs (active low) and the two coil ends of the filter.
  const std::string ir_led = "/sys/class/gpio/gpio51/value";
  const std::string coil_a = "/sys/class/gpio/gpio57/value";
  const std::string coil_b = "/sys/class/gpio/gpio58/value";
  const auto line = [&](const std::string &file) { return root.read(file); };
  root.write("/var/lib/hostadc/level", "1000");
  CamdProcess camd(root.host("/tmp/camd.out"));
  ASSERT_TRUE(wait_until([&] { return console_has("]state:1, handle->color_night_mode:"); }, 60s)) << console();
  EXPECT_TRUE(wait_until([&] { return line(ir_led) == "1"; }, 5s)) << line(ir_led);

  root.write("/var/lib/hostadc/level", "40");
  ASSERT_TRUE(wait_until([&] { return console_has("]state:2, handle->color_night_mode:"); }, 30s)) << console();
  // The lines are read while camd may be writing them: waited for together.
  EXPECT_TRUE(wait_until([&] { return line(ir_led) == "0" && line(coil_a) == "0" && line(coil_b) == "0"; }, 10s))
      << line(ir_led) << line(coil_a) << line(coil_b);

  root.write("/var/lib/hostadc/level", "250");
  const std::string day_again = "]state:1, handle->color_night_mode:";
  ASSERT_TRUE(wait_until(
      [&] {
        const std::string text = console();
        return text.find(day_again, text.find("]state:2, handle->color_night_mode:")) != std::string::npos;
      },
      30s))
      << console();
  EXPECT_TRUE(wait_until([&] { return line(ir_led) == "1" && line(coil_a) == "0" && line(coil_b) == "0"; }, 10s))
      << line(ir_led) << line(coil_a) << line(coil_b);
  stop(camd);
}

}  // namespace
