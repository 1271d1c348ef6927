/*
 * Drives the network module over the SDK bus for the tests and reads its saved settings back from
 * the file, so that they can be compared with what the commands reported.
 */
#include "network_test_support.h"

namespace camd::test {

std::optional<network_param> read_network_json(const TempRoot &root) {
  if (!root.exists(NETWORK_PARAM_FILE)) return std::nullopt;
  const std::string text = root.read(NETWORK_PARAM_FILE);
  network_param p{};
  if (cjson_string2object(network_param_kinfo, text.c_str(), &p) == nullptr) return std::nullopt;
  return p;
}

void expect_plausible(const network_ping_stat &st) {
  EXPECT_EQ(st.loss, 0);
  EXPECT_GE(st.min, 0);
  EXPECT_LE(st.min, st.avg);
  EXPECT_LE(st.avg, st.max);
  EXPECT_LT(st.max, 1000);
  EXPECT_GE(st.mdev, 0);
}

void NetworkModuleTest::SetUp() { network_cmd_register(); }

void NetworkModuleTest::TearDown() {
  // Only tests that set started_ have the module shut down here.
  if (started_) cmd(SDK_CMD_NETWORK_UNINIT);
}

int NetworkModuleTest::init(int type, int net_tools) {
  network_capset caps{type, net_tools};
  return cmd(SDK_CMD_NETWORK_INIT, &caps);
}

network_param NetworkModuleTest::json() const {
  std::optional<network_param> p = read_network_json(root);
  EXPECT_TRUE(p.has_value()) << root.read(NETWORK_PARAM_FILE);
  // A failed EXPECT does not end the function, so a zeroed record is returned when the file is
  // missing or unreadable.
  return p.value_or(network_param{});
}

}  // namespace camd::test
