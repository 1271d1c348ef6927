// Text from the LAN in the service's log lines: an identity, a Wi-Fi network
// name and an image's file name that carry a forged line reach the log as
// one line each, with the newline shown escaped.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "factory_client.h"
#include "facture_module.h"
#include "factory_rig.h"
#include "log_capture.h"
#include "temp_root.h"
#include "upgrade.h"
#include "upload_client.h"
#include "wait_until.h"

namespace {

using camd::factory::FactoryClient;
using camd::factory::FactoryMessage;
using std::chrono::seconds;

// Begins with a real newline. Written to the log unchanged, it would start a line that looks like
// one of the service's own.
constexpr const char *kForged = "\n[9999][ZZINJECT] forged";
// The same text as the log has to show it: a backslash and the letter n in place of the newline.
constexpr const char *kShown = "\\n[9999][ZZINJECT] forged";

// Runs the whole factory service in a private network with its log captured, so the tests reach it
// over real sockets as a tool would.
class OutsideTextTest : public camd::test::RootTest {
 protected:
  void SetUp() override {
    // Without a namespace of its own the service would use the machine's ports, so the test is
    // skipped instead.
    if (!factory_test::enter_private_net()) GTEST_SKIP() << "no network namespace";
    // Capturing starts before the service does, so its first lines are included.
    log = std::make_unique<camd::test::LogCapture>(root);
    facture_cmd_register();
    fake.install();
    root.write(FACTURE_PARAM_FILE, R"({"conf":{"enable":1}})");
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_INIT, nullptr), 0);
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_FACTURE_START, nullptr), 0);
    // The service is only used once both TCP ports are taken; a client that came earlier could
    // find nobody listening.
    for (uint16_t port : {uint16_t(5552), uint16_t(FACTURE_UPGRADE_PORT)}) {
      ASSERT_TRUE(camd::test::wait_until([&] { return factory_test::port_taken(SOCK_STREAM, port); }, seconds(10)));
    }
    started = true;
  }
  void TearDown() override {
    // After a skipped SetUp the service was not started, so there is nothing to stop.
    if (started) {
      SDK_Cmd_Impl(SDK_CMD_FACTURE_STOP, nullptr);
      SDK_Cmd_Impl(SDK_CMD_FACTURE_UNINIT, nullptr);
    }
    // The capture ends last and still takes the lines written while stopping.
    log.reset();
  }

  std::unique_ptr<camd::test::LogCapture> log;
  factory_test::fake_modules fake;
  bool started = false;
};

// Sends the same forged text by four ways, three requests and the file name of an upload, and then
// examines the log they left.
TEST_F(OutsideTextTest, AForgedLineFromTheLanShowsEscapedInTheLog) {
  FactoryClient tool;
  ASSERT_TRUE(tool.connect("127.0.0.1", camd::factory::kFactoryPort, seconds(10)));
  // The login comes first on the same connection that then carries the requests.
  ASSERT_EQ(tool.login("kovrin584", seconds(10)), std::optional<std::string>("1"));
  const std::string forged = kForged;
  struct Request {
    int sub_command;
    const char *item;
    std::string value;
    const char *line;  // the log line that shows the value, up to it
  } requests[] = {
      {2008, "ID", "abc" + forged, "]IDbuf:abc"},
      {2008, "ZOLTID", "zolt" + forged, "]Zolt_IDBuffer:zolt"},
      {5010, "WifiListInfo", "home" + forged + "@pass", "]new ssid: home"},
  };
  for (const Request &r : requests) {
    // Any answer will do; the wait makes sure the request was handled before the log is read.
    EXPECT_TRUE(tool.request(r.sub_command, {{r.item, r.value}}, "", seconds(10)).has_value()) << r.line;
  }
  // 3000 equal bytes are not a usable image, so the upgrade fails, but the file name is logged all
  // the same.
  std::vector<uint8_t> image(3000, 0x5a);
  factory_client::upload_options opt;
  opt.answer_wait = seconds(30);
  auto up = factory_client::upload_image("127.0.0.1", FACTURE_UPGRADE_PORT, "V5.firmware" + forged + ".bin", image, opt);
  EXPECT_EQ(up.answer, "upgrade failed");

  const std::string text = log->text();
  // The escaped text must follow directly on the value's beginning, which proves that the value
  // was logged whole and on one line.
  for (const Request &r : requests) EXPECT_NE(text.find(r.line + std::string(kShown)), std::string::npos) << r.line;
  EXPECT_NE(text.find(std::string("]=====fileName is V5.firmware") + kShown + ".bin======"), std::string::npos);
  // The forged text never begins a line of its own.
  std::istringstream lines(text);
  int seen = 0;
  // getline splits at real newlines. A raw newline in the log would leave the forged part on a
  // line without the escaped form, and the check below would fail.
  for (std::string line; std::getline(lines, line);) {
    if (line.find("ZZINJECT") == std::string::npos) continue;
    ++seen;
    EXPECT_NE(line.find(kShown), std::string::npos) << line;
  }
  // At least one line for each of the four ways; without this the loop would also pass on a log
  // that never mentions the text.
  EXPECT_GE(seen, 4);
}

}  // namespace
