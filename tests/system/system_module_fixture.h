#pragma once
// The system module on the SDK bus with recording sub-services and recording
// rows for the camera, network and facture commands it sends.
#include <string>
#include <vector>

#include "fake_services.h"
#include "sdk_cmd.h"
#include "start_param.h"
#include "system_module.h"
#include "temp_root.h"

class SystemModuleTest : public camd::test::RootTest {
 protected:
  void SetUp() override;

  // The default start-up record's part for the system module.
  static SystemInitArg init_arg();
  int init(const SystemInitArg &arg = init_arg());
  int cmd(int code, void *arg = nullptr) { return SDK_Cmd_Impl(code, arg); }
  template <typename T>
  T get(int code) {
    T out{};
    EXPECT_EQ(cmd(code, &out), 0) << code;
    return out;
  }

  public:
  // Commands the module sent to other modules ("0x28 /opt/ipnc/aac/...", "0x2a").
  static std::vector<std::string> &peer_calls();
};
