#pragma once
// Helpers of the network module's tests: the module on the SDK bus in a fresh
// device root, with the logger's lines captured.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "log_capture.h"
#include "network_module.h"
#include "network_param.h"
#include "temp_root.h"
#include "wait_until.h"

namespace camd::test {

// network.json of the root parsed over a zeroed record; nothing when missing
// or not JSON.
std::optional<network_param> read_network_json(const TempRoot &root);

// The figures of a measurement in which every request was answered.
void expect_plausible(const network_ping_stat &st);

class NetworkModuleTest : public RootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // INIT through the bus with the capability {type, net_tools}.
  int init(int type, int net_tools = 1);
  int cmd(int code, void *arg = nullptr) { return SDK_Cmd_Impl(code, arg); }
  network_param json() const;

  LogCapture log{root};
  bool started_ = false;
};

}  // namespace camd::test
