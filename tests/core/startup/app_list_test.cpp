// The APP command list and its dispatch function, with fake main system and
// recorder link.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_cmd.h"
#include "app_start.h"
#include "fake_modules.h"
#include "main_param.h"
#include "module_entries.h"
#include "temp_root.h"
#include "utils_log.h"

namespace {

using Calls = std::vector<std::string>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class AppList : public camd::test::RootTest {
 protected:
  void SetUp() override {
    fake::reset();
    ASSERT_EQ(utils_log_init("/tmp/app_list.log", 5, 1, 0, 0), 0);
    ASSERT_EQ(app_globle_prerare(), 0);
  }
  void TearDown() override { utils_log_uninit(); }
};

// Each command calls its operations in order and returns the result of the
// one the table names.
TEST_F(AppList, CommandsCallTheirOperations) {
  struct Case {
    int code;
    Calls called;
    const char *result_of;  // the operation whose result the command returns
  };
  const Case cases[] = {
      {APP_CMD_MAIN_INIT, {"main_system_init", "NVR_module_init"}, "NVR_module_init"},
      {APP_CMD_MAIN_UNINIT, {"NVR_module_uninit", "main_system_uninit"}, "main_system_uninit"},
      {APP_CMD_MAIN_START, {"main_system_start", "NVR_module_start"}, "NVR_module_start"},
      {APP_CMD_MAIN_STOP, {"NVR_Module_stop", "main_system_stop"}, "main_system_stop"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    for (int result : {0, -4, 9}) {
      fake::reset();
      // The other operation's failure does not count.
      for (const std::string &name : c.called) fake::set_entry_result(name, name == c.result_of ? result : -8);
      EXPECT_EQ(app_cmd_impl(c.code, nullptr), result);
      EXPECT_EQ(fake::calls, c.called);
    }
  }
}

TEST_F(AppList, InitHandsOverTheProcessRecord) {
  ASSERT_EQ(app_cmd_impl(APP_CMD_MAIN_INIT, nullptr), 0);
  EXPECT_EQ(fake::led_arg, &main_param_instance()->led);
  EXPECT_EQ(fake::app_param_arg, &main_param_instance()->app_param);
}

void button_cb(int, int) {}

TEST_F(AppList, LedAndButtonCommandsPassTheirArgument) {
  main_led_param led{1, 3};
  EXPECT_EQ(app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_SET, &led), 0);
  EXPECT_EQ(fake::led_arg, &led);
  fake::set_entry_result("main_system_led_get", 0);
  EXPECT_EQ(app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_GET, &led), 0);
  EXPECT_EQ(fake::led_arg, &led);
  main_btn_callback word = button_cb;
  EXPECT_EQ(app_cmd_impl(APP_CMD_MAIN_SYSTEM_BTN_CALLBACK_REGISTER, &word), 0);
  EXPECT_EQ(fake::btn_callback_arg, reinterpret_cast<void *>(button_cb));

  // Without their record these commands fail and reach nothing.
  fake::reset();
  for (int code : {APP_CMD_MAIN_SYSTEM_LED_SET, APP_CMD_MAIN_SYSTEM_LED_GET,
                   APP_CMD_MAIN_SYSTEM_BTN_CALLBACK_REGISTER}) {
    EXPECT_EQ(app_cmd_impl(code, nullptr), -1) << code;
  }
  EXPECT_TRUE(fake::calls.empty());
}

TEST_F(AppList, UnknownAndReservedCodes) {
  struct Case {
    int code;
    bool through_bus;
    const char *printed;  // expected in the output; nullptr: nothing at all
  };
  const Case cases[] = {
      // Not registered: the bus refuses it.
      {0xE07, true, "app_cmd_impl unknow cmd:3591\n"},
      {0xE0A, true, "app_cmd_impl unknow cmd:3594\n"},
      {0xE0C, true, "app_cmd_impl unknow cmd:3596\n"},
      // Registered but reserved: -1 without a word.
      {APP_CMD_MAIN_RESERVED, true, nullptr},
      // The dispatch function itself refuses the codes it does not know.
      {0xE07, false, "unknow cmd:0xe07"},
      {0xE0A, false, "unknow cmd:0xe0a"},
      {0xDFF, false, "unknow cmd:0xdff"},
      {0xE0C, false, "unknow cmd:0xe0c"},
      {-1, false, "unknow cmd:0xffffffff"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    fake::reset();
    CaptureStdout();
    EXPECT_EQ(c.through_bus ? app_cmd_impl(c.code, nullptr) : main_cmd_impl(c.code, nullptr), -1);
    std::string out = GetCapturedStdout();
    if (c.printed == nullptr) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
    EXPECT_TRUE(fake::calls.empty());
  }
}

TEST_F(AppList, ParamInitFillsTheStartRecord) {
  app_start_param record{};
  ASSERT_EQ(app_cmd_impl(APP_CMD_MAIN_PARAM_INIT, &record), 0);
  EXPECT_STREQ(record.dev_info.version_prefix, "E");
  EXPECT_STREQ(record.dev_info.customer_version, "801");
  EXPECT_STREQ(record.dev_info.model_id, "QX4410B");
  EXPECT_STREQ(record.dev_info.app_version, "057");
  EXPECT_EQ(std::memcmp(&record.capset, &main_param_instance()->capset, sizeof(capset)), 0);
  EXPECT_EQ(record.capset.camera_capset.venc_capset[0].width, 1920);
  EXPECT_EQ(record.capset.network_capset.net_tools, 1);

  CaptureStdout();
  EXPECT_EQ(app_cmd_impl(APP_CMD_MAIN_PARAM_INIT, nullptr), -1);
  EXPECT_EQ(GetCapturedStdout(), "capset is NULL\n");
}

}  // namespace
