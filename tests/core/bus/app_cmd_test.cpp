/*
 * Registers handlers in the app command table, sends codes through app_cmd_impl and checks the
 * result, the arguments the handler got and the text on stdout. The record handler leaves what it
 * saw in two globals, so a test that resets g_seen_code to -1 can prove that no handler ran.
 */
#include "app_cmd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

int g_seen_code = -1;
void *g_seen_arg = nullptr;

int record(int code, void *arg) {
  g_seen_code = code;
  g_seen_arg = arg;
  // Differs from the 0 and -1 of registration and refusal, so a 5 can only have come from the
  // handler.
  return 5;
}

TEST(AppBus, DispatchesToTheRegisteredHandler) {
  ASSERT_EQ(app_cmd_register(APP_CMD_MAIN_SYSTEM_LED_GET, record, 1), 0);
  int arg = 0;
  CaptureStdout();
  EXPECT_EQ(app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_GET, &arg), 5);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(g_seen_code, APP_CMD_MAIN_SYSTEM_LED_GET);
  EXPECT_EQ(g_seen_arg, &arg);
  ASSERT_EQ(app_cmd_register(APP_CMD_TABLE_ROWS - 1, record, 1), 0);
  EXPECT_EQ(app_cmd_impl(APP_CMD_TABLE_ROWS - 1, nullptr), 5);
}

TEST(AppBus, UnknownCodesPrintTheirNumber) {
  // Registering succeeds for both rows; the refusal comes later, at dispatch.
  ASSERT_EQ(app_cmd_register(0xE01, record, 0), 0);   // disabled
  ASSERT_EQ(app_cmd_register(0xE03, nullptr, 1), 0);  // no handler
  struct Case {
    int code;
    const char *printed;
  };
  const Case cases[] = {
      {0xE07, "app_cmd_impl unknow cmd:3591\n"},
      {0xE01, "app_cmd_impl unknow cmd:3585\n"},
      {0xE03, "app_cmd_impl unknow cmd:3587\n"},
      {0, "app_cmd_impl unknow cmd:0\n"},
      {APP_CMD_TABLE_ROWS, "app_cmd_impl unknow cmd:8191\n"},
      {-5, "app_cmd_impl unknow cmd:-5\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    g_seen_code = -1;
    CaptureStdout();
    EXPECT_EQ(app_cmd_impl(c.code, nullptr), -1);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    EXPECT_EQ(g_seen_code, -1);
  }
}

TEST(AppBus, CodesBeyondTheTableAreRefused) {
  for (int code : {APP_CMD_TABLE_ROWS, 100000, -1}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(app_cmd_register(code, record, 1), -1);
  }
}

}  // namespace
