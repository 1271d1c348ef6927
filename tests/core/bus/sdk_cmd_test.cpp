/*
 * Drives the SDK command table through register, dispatch and unregister, and checks both the
 * returned value and the logged error. Handlers with different results show that SDK_Cmd_Impl
 * hands the value back as it is, while record keeps the code and argument in globals. The fixture
 * starts the logger before each of its tests, because a refused code is reported there and not
 * through the return value alone. The last two tests run without the fixture and look at results
 * only.
 */
#include "sdk_cmd.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_root.h"
#include "utils_log.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

int g_seen_code = -1;
void *g_seen_arg = nullptr;

int record(int code, void *arg) {
  g_seen_code = code;
  g_seen_arg = arg;
  return 0;
}
int byte_count(int, void *) { return 1234; }
int failing(int, void *) { return -7; }

// The bus logs through the logger; the console shows what it said.
class SdkBusTest : public camd::test::RootTest {
 protected:
  void SetUp() override { utils_log_init("/tmp/system.log", 5, 5, 0, 0); }
  void TearDown() override { utils_log_uninit(); }

  // Sends code and returns the console text; result in *rc.
  std::string send(int code, void *arg, int *rc) {
    // Capture has to start before the call, or a refusal's log line would go to the real console
    // and be lost to the test.
    CaptureStdout();
    *rc = SDK_Cmd_Impl(code, arg);
    return GetCapturedStdout();
  }
};

TEST_F(SdkBusTest, HandlerGetsCodeAndArgumentAndItsResultComesBack) {
  struct Case {
    int code;
    sdk_cmd_handler handler;
    int result;
  };
  const Case cases[] = {
      {SDK_CMD_NETWORK_INIT, record, 0},
      {SDK_CMD_CAMERA_INIT, record, 0},  // code 0 is a real row
      {0x20A, byte_count, 1234},          // a positive result is passed back unchanged
      {SDK_CMD_FACTURE_STOP, failing, -7},
      {SDK_CMD_TABLE_ROWS - 1, byte_count, 1234},  // the last row
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(sdk_cmd_register(c.code, c.handler, 1), 0);
    // Reset in each round, so a value left by an earlier case cannot pass for this one.
    g_seen_code = -1;
    int arg = 0;
    int rc = 0;
    EXPECT_EQ(send(c.code, &arg, &rc), "");
    EXPECT_EQ(rc, c.result);
    if (c.handler == record) {
      EXPECT_EQ(g_seen_code, c.code);
      EXPECT_EQ(g_seen_arg, &arg);
    }
  }
}

TEST_F(SdkBusTest, UnknownDisabledAndUnregisteredCodesAreRefused) {
  ASSERT_EQ(sdk_cmd_register(0x204, record, 1), 0);
  ASSERT_EQ(sdk_cmd_register(0x205, record, 0), 0);  // disabled
  ASSERT_EQ(sdk_cmd_register(0x206, record, 2), 0);  // enabled must be exactly 1
  ASSERT_EQ(sdk_cmd_register(0x207, nullptr, 1), 0);  // no handler
  ASSERT_EQ(sdk_cmd_register(0x209, record, 1), 0);
  ASSERT_EQ(sdk_cmd_unregister(0x209), 0);
  struct Case {
    int code;
    const char *hex;
  };
  // Codes are logged as 32-bit unsigned hex without padding: -1 gives 0xffffffff and 0x005 gives
  // 0x5. The table has 0x4ff rows, so 0x4fe is the last valid code.
  const Case cases[] = {
      {0x208, "0x208"}, {0x005, "0x5"},   {0x205, "0x205"}, {0x206, "0x206"},
      {0x207, "0x207"}, {0x209, "0x209"}, {SDK_CMD_TABLE_ROWS, "0x4ff"},
      {-1, "0xffffffff"}, {100000, "0x186a0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hex);
    g_seen_code = -1;
    int rc = 0;
    const std::string out = send(c.code, nullptr, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(g_seen_code, -1);
    // The message is matched in two pieces because the text between the second pair of brackets is
    // not pinned down here.
    EXPECT_NE(out.find(std::string(" ERROR [SDK_Cmd_Impl][") ), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("]####sdk_cmd_impl unknow cmd:") + c.hex + "\n"), std::string::npos) << out;
  }
  int rc = 0;
  send(0x204, nullptr, &rc);
  EXPECT_EQ(rc, 0);  // the neighbours still work
}

TEST(SdkBus, CodesBeyondTheTableAreRefusedNotWritten) {
  for (int code : {SDK_CMD_TABLE_ROWS, SDK_CMD_TABLE_ROWS + 1, 8190, -1, -1000}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(sdk_cmd_register(code, record, 1), -1);
    EXPECT_EQ(sdk_cmd_unregister(code), -1);
  }
}

TEST(SdkBus, ReRegisteringReplacesTheRow) {
  ASSERT_EQ(sdk_cmd_register(0x110, failing, 1), 0);
  // No unregister is needed in between: the second call returns 0 and its handler wins, so the
  // result is 1234 and not -7.
  ASSERT_EQ(sdk_cmd_register(0x110, byte_count, 1), 0);
  EXPECT_EQ(SDK_Cmd_Impl(0x110, nullptr), 1234);
  ASSERT_EQ(sdk_cmd_unregister(0x110), 0);
  ASSERT_EQ(sdk_cmd_register(0x110, failing, 1), 0);  // usable again after unregister
  EXPECT_EQ(SDK_Cmd_Impl(0x110, nullptr), -7);
}

}  // namespace
