#include "wifi_air_fixture.h"

#include "run_command.h"

namespace camd::test {

using namespace std::chrono_literals;

void WifiAirTest::SetUp() {
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  ASSERT_TRUE(lan.add_wifi_air());
  ASSERT_TRUE(lan.enter());
  NetworkModuleTest::SetUp();
}

void WifiAirTest::init_wifi(const std::string &ssid, const std::string &pwd, int mode) {
  // The interface is the one the defaults name, as the air names it.
  if (mode >= 0) root.write(NETWORK_PARAM_FILE, R"({"wlan":{"mode":)" + std::to_string(mode) + "}}");
  ASSERT_EQ(init(E_NETWORK_TYPE_WIFI), 0);
  network_wifi_info info{};
  std::snprintf(info.ssid, sizeof info.ssid, "%s", ssid.c_str());
  std::snprintf(info.pwd, sizeof info.pwd, "%s", pwd.c_str());
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_STA_WIFIINFO_SET, &info), 0);
}

void WifiAirTest::start() {
  const std::string chosen = "mode_callback : mode--> " + std::to_string(E_NETWORK_MODE_WIFI_STA);
  const int before = log.count(chosen);
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_START), 0);
  started_ = true;
  // The uplink selection's first cycle picks the station; a mode set before
  // it would be overridden. Its line "change to wifi network !!!" comes
  // before the mode is set, the mode callback's line after it.
  ASSERT_TRUE(wait_until([&] { return log.count(chosen) > before; }, 60s)) << log.text();
}

bool WifiAirTest::await_connected() {
  return wait_until([] { return wifi_param_get_state() == E_NETWORK_STATE_CONNECTED; }, 120s);
}

void WifiAirTest::set_mode(int mode) { ASSERT_EQ(cmd(SDK_CMD_NETWORK_MODE_SET, &mode), 0); }

int WifiAirTest::standin_calls(const std::string &text) const {
  const std::string log_text = root.read("/var/log/standins.log");
  int n = 0;
  for (size_t at = log_text.find(text); at != std::string::npos; at = log_text.find(text, at + 1)) ++n;
  return n;
}

int WifiAirTest::running(const std::string &text) const {
  const std::string out = command_output("ps | grep -F -- '" + text + "' | grep -v grep | wc -l");
  return std::atoi(out.c_str());
}

}  // namespace camd::test
