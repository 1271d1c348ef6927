// The camera module's command table as other modules reach it over the SDK
// bus, without the pipeline running: rows, refusals, GPIO lines, the ADC, the
// stream subscriber limits and the capability check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "adc_model.h"
#include "ingenic_adc.h"
#include "camera_cmd.h"
#include "camera_handle.h"
#include "camera_test_support.h"
#include "sdk_cmd.h"

namespace {

using camd::test::LogCapture;
using camd::test::RootTest;

// Starts each test with a freshly registered camera table and a captured log, and the tests then
// send codes over the bus and compare the answer, the record and the log. The GPIO and motion grid
// fixtures below derive from it, so each of their cases gets the same start. No test here sends
// INIT, so the handlers answer in their state before it.
class CameraCmdTest : public RootTest {
 protected:
  void SetUp() override {
    // The bus table outlives a single test, so rows left by an earlier one are dropped first;
    // otherwise they would be counted as the camera's.
    for (int code = 0; code < 0x100; code++) sdk_cmd_unregister(code);
    camera_cmd_register();
  }
  // Built from the base class's root, which exists by the time this member is initialised.
  LogCapture log{root};
};

// The bus's own refusal of a code without a row.
std::string bus_refusal(int code) {
  char text[64];
  // The newline is part of the match: without it the text for code 5, "cmd:0x5", would also be
  // found in the refusal of 0x50.
  std::snprintf(text, sizeof text, "sdk_cmd_impl unknow cmd:0x%x\n", code);
  return text;
}

TEST_F(CameraCmdTest, SixtyFourCodesHaveRows) {
  // Every code is sent once without an argument: those with a row reach the
  // module (which refuses a missing record or does nothing before INIT).
  int rows = 0;
  for (int code = 0; code < 0x100; code++) {
    SDK_Cmd_Impl(code, nullptr);
    if (!log.contains(bus_refusal(code))) rows++;
  }
  // 72 codes from 0 to 71, less the eight gaps 5, 17, 23, 24, 54, 55, 56 and 70, leave 64.
  EXPECT_EQ(rows, 64) << log.text();
  // The count alone would not show which codes lack a row, so the gaps are named; 72 is the first
  // code past the end.
  for (int code : {5, 17, 23, 24, 54, 55, 56, 70, 72}) {
    EXPECT_TRUE(log.contains(bus_refusal(code))) << code;
  }
  EXPECT_FALSE(log.contains(bus_refusal(71)));
}

// Calls the handler directly, since the bus would stop these codes before it. The handler logs the
// code in decimal, the bus in hex.
TEST_F(CameraCmdTest, UnknownCodeReachingTheHandlerIsRefused) {
  EXPECT_EQ(camera_cmd_impl(17, nullptr), -1);
  EXPECT_TRUE(log.contains("unknow cmd:17")) << log.text();
  int arg = 0;
  // A record is passed here, so the refusal can only come from the code and not from a missing
  // argument.
  EXPECT_EQ(camera_cmd_impl(99, &arg), -1);
  EXPECT_TRUE(log.contains("unknow cmd:99")) << log.text();
}

TEST_F(CameraCmdTest, EveryRecordCommandRefusesNull) {
  // These ten codes are left out because a null argument is no error for them; with the eight gaps
  // also skipped, 54 codes are checked.
  const int no_arg[] = {1, 2, 3, 26, 39, 42, 62, 64, 66, 68};
  for (int code = 0; code <= 71; code++) {
    bool skip = false;
    for (int c : no_arg) skip |= c == code;
    // Codes without a row are answered by the bus and would say nothing about the module's own
    // null check.
    for (int c : {5, 17, 23, 24, 54, 55, 56, 70}) skip |= c == code;
    if (skip) continue;
    EXPECT_EQ(SDK_Cmd_Impl(code, nullptr), -1) << code;
  }
}

// The records are zeroed but present, so these refusals are not the null check of the test above.
TEST_F(CameraCmdTest, SettingsWithoutTheirDetectorAreRefused) {
  camera_ai_det_param det{};
  camera_ai_area_det_param area{};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_PETBODY_PARAM_SET, &area), -1);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VEHICLE_PARAM_SET, &det), -1);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_FACE_PARAM_SET, &det), -1);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_LINE_PARAM_SET, &area), -1);
}

TEST_F(CameraCmdTest, ChannelCommandsRefuseChannelsNotInUse) {
  // Before INIT no channel is in use; afterwards only 0 and 1 are (see the
  // module test). None of these may index past the two stream records.
  for (int chn : {-1, 0, 1, 2, 1 << 30}) {
    camera_venc_chn_value v{chn, 10};
    camera_venc_bitrate b{chn, 100, 100};
    camera_venc_param p{};
    p.chn = chn;
    p.rcmode = 1;
    camera_osd_customer_param c{};
    c.chn = chn;
    camera_osd_txt_pixel t{};
    t.chn = chn;
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_GOP_SET, &v), -1);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_GOP_GET, &v), -1);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_FRAMERATE_SET, &v), -1);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_FORCE_IDR, &v), -1);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_BITRATE_SET, &b), -1);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_SET, &p), -1);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &p), -1);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_OSD_CUSTOMER_TXT_SET, &c), -1);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_OSD_CUSTOMER_TXT_GET, &c), -1);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_OSD_TXT_PIXEL_GET, &t), -1);
  }
}

struct GpioBusCase {
  const char *name;
  int code;
  int type;
  int value;
  const char *file;   // value file set up before (input) or checked after (output)
  const char *level;  // its content
  int result;
  // The record's value after the call: a successful read replaces it, a refusal leaves it as it
  // was.
  int value_after;
};

class GpioBusTest : public CameraCmdTest, public ::testing::WithParamInterface<GpioBusCase> {};

TEST_P(GpioBusTest, LinesThroughTheBus) {
  const GpioBusCase &c = GetParam();
  // An input's level has to be in place before the call that reads it; cases without a file only
  // check the refusal.
  if (c.code == SDK_CMD_CAMERA_GPIO_STATE_GET && c.file != nullptr) root.write(c.file, c.level);
  sdk_gpio_state st{c.type, c.value};
  EXPECT_EQ(SDK_Cmd_Impl(c.code, &st), c.result);
  EXPECT_EQ(st.value, c.value_after);
  // Also runs for the refused value 2, where the file must still hold its "0".
  if (c.code == SDK_CMD_CAMERA_GPIO_STATE_SET && c.file != nullptr) {
    EXPECT_EQ(root.read(c.file), c.level);
  }
}

// Reads start from -7, which no line level gives, so an untouched record can be told from one that
// was filled in. The infrared LED is active low, so on writes "0", and an input at "0" reads as 1.
// The case names become test names and must be unique, without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, GpioBusTest,
    ::testing::Values(
        GpioBusCase{"ActiveLowOutputOnWritesZero", SDK_CMD_CAMERA_GPIO_STATE_SET, E_SDK_GPIO_IRLED, 1,
                    "/sys/class/gpio/gpio51/value", "0", 1, 1},
        GpioBusCase{"GreenLedOnWritesOne", SDK_CMD_CAMERA_GPIO_STATE_SET, E_SDK_GPIO_LED_GREEN, 1,
                    "/sys/class/gpio/gpio53/value", "1", 1, 1},
        GpioBusCase{"InputAtZeroReadsActive", SDK_CMD_CAMERA_GPIO_STATE_GET, E_SDK_GPIO_BTN_RESET, -7,
                    "/sys/class/gpio/gpio50/value", "0", 1, 1},
        GpioBusCase{"PirIdle", SDK_CMD_CAMERA_GPIO_STATE_GET, E_SDK_GPIO_PIR, -7, "/sys/class/gpio/gpio49/value",
                    "1", 0, 0},
        GpioBusCase{"UnmappedLineRefused", SDK_CMD_CAMERA_GPIO_STATE_SET, E_SDK_GPIO_LTE_POWER, 1, nullptr, "",
                    -1, 1},
        GpioBusCase{"BadValueRefused", SDK_CMD_CAMERA_GPIO_STATE_SET, E_SDK_GPIO_IRCUT_A, 2,
                    "/sys/class/gpio/gpio57/value", "0", -1, 2},
        GpioBusCase{"OutputNotReadable", SDK_CMD_CAMERA_GPIO_STATE_GET, E_SDK_GPIO_IRLED, -7, nullptr, "", -1, -7},
        GpioBusCase{"UnmappedLineNotReadable", SDK_CMD_CAMERA_GPIO_STATE_GET, 99, -7, nullptr, "", -1, -7}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CameraCmdTest, UnwritableOutputAnswersFailure) {
  // Line and value are both valid here, which leaves the missing value file as the cause of the
  // failure.
  std::filesystem::remove(root.host("/sys/class/gpio/gpio58/value"));
  sdk_gpio_state st{E_SDK_GPIO_IRCUT_B, 1};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_GPIO_STATE_SET, &st), -1);
}

TEST_F(CameraCmdTest, LightLevelThroughTheBus) {
  ASSERT_EQ(camd::host::host_adc_register(), 0);
  camera_adc_value v{0, -5};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_ADC_VALUE_GET, &v), -1);  // not opened yet
  EXPECT_EQ(v.value, -5);
  ASSERT_EQ(Ingenic_Adc_Handle_Init(), 0);
  // 0 is a proper reading, so success is told by the return value and the level travels only in
  // the record.
  for (int level : {0, 812, 4000}) {
    camd::host::host_adc_set_level(level);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_ADC_VALUE_GET, &v), 0);
    EXPECT_EQ(v.value, level);
  }
  camd::host::host_adc_set_level(-3);  // a reading below 0 is no value
  // 7 is neither the last good level, 4000, nor the refused -3, so any write to the record would
  // show.
  v.value = 7;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_ADC_VALUE_GET, &v), -1);
  EXPECT_EQ(v.value, 7);
  // Closed before the model beneath it is unregistered, the reverse of the set-up order.
  Ingenic_Adc_Handle_UnInit();
  camd::host::host_adc_unregister();
}

struct GridCase {
  const char *name;
  int rect_x, rect_y;
  int result;
};

class MotionGridTest : public CameraCmdTest, public ::testing::WithParamInterface<GridCase> {};

// The grid of a motion setting must fit the record's 200 cells, whatever the
// sides' product would come to in 32 bits.
TEST_P(MotionGridTest, GridMustFitTheRecord) {
  const GridCase &c = GetParam();
  // A picture with room for a pixel per column and row of any grid that fits.
  camera_handle_param()->motion_info.width = 640;
  camera_handle_param()->motion_info.height = 360;
  auto m = std::make_unique<camera_motion_param>();
  // Starting from the stored setting keeps the fields this test does not touch at values the
  // module already holds.
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_GET, m.get()), 0);
  const int before_x = m->rect_x;
  m->rect_x = c.rect_x;
  m->rect_y = c.rect_y;
  // A sensitivity in range and the same small cell everywhere leave the grid's size as the only
  // reason to refuse.
  m->sensitivity = 3;
  for (motion_rect &r : m->rect) r = {1, 0, 0, 1, 1};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_SET, m.get()), c.result);
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_GET, m.get()), 0);
  // Read back through the bus: a refused grid must leave the earlier column count stored.
  EXPECT_EQ(m->rect_x, c.result == 0 ? c.rect_x : before_x);
}

// 10 x 20 fills the 200 cells exactly and 20 x 11 needs 220. 65536 x 65536 wraps to 0 and 65537 x
// 65535 to -1 in 32 bits, while -14 x -14 is 196, so a check of the product alone would accept all
// three.
INSTANTIATE_TEST_SUITE_P(Cases, MotionGridTest,
                         ::testing::Values(GridCase{"Fits", 10, 20, 0}, GridCase{"OneRow", 200, 1, 0},
                                           GridCase{"TooManyCells", 20, 11, -1},
                                           GridCase{"SideTooLong", 201, 1, -1},
                                           GridCase{"ProductWrapsToZero", 65536, 65536, -1},
                                           GridCase{"ProductWrapsNegative", 65537, 65535, -1},
                                           GridCase{"NegativeSides", -14, -14, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

// Registration refuses a null callback, so the subscribers need a function even though no frame is
// sent.
void noop_stream(int, int, shm_frame_info, void *, int) {}

TEST_F(CameraCmdTest, AtMostElevenSubscribersEachUnderItsOwnKey) {
  ASSERT_EQ(camera_stream_buff_init(nullptr), 0);
  camera_stream_cb_info info{};
  for (int i = 0; i < 11; i++) {
    // One record is reused with its key overwritten, yet "sub3" is found again below, so a
    // registration must not depend on the caller's buffer.
    std::snprintf(info.key, sizeof info.key, "sub%d", i);
    info.callback = noop_stream;
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STREAM_CB_REGISTER, &info), 0) << i;
  }
  // The key is new, so this refusal comes from the full table and not from a duplicate.
  std::snprintf(info.key, sizeof info.key, "twelfth");
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STREAM_CB_REGISTER, &info), -1);
  EXPECT_TRUE(log.contains("register error, full infos"));
  EXPECT_EQ(camera_stream_callback_unregister("sub3"), 0);
  EXPECT_TRUE(log.contains("sub3 unregister subscribe done"));
  EXPECT_EQ(camera_stream_callback_unregister("sub3"), -1);
  EXPECT_TRUE(log.contains("sub3 unregister subscribe error, never exist"));
  // A key already present is refused; the freed place takes a new key.
  std::snprintf(info.key, sizeof info.key, "sub4");
  // "sub3" has left one place free, so it is the duplicate key that is refused here, not the
  // count.
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STREAM_CB_REGISTER, &info), -1);
  EXPECT_TRUE(log.contains("cmap_pkey_insert error, sub4 maybe exist"));
  std::snprintf(info.key, sizeof info.key, "late");
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STREAM_CB_REGISTER, &info), 0);
  // No callback, empty key, and a key that fills all 32 bytes.
  info.callback = nullptr;
  EXPECT_EQ(camera_stream_callback_register(&info), -1);
  info.callback = noop_stream;
  // Frees a place again, so that a full table cannot be what refuses the empty key.
  EXPECT_EQ(camera_stream_callback_unregister("late"), 0);
  std::memset(info.key, 0, sizeof info.key);
  EXPECT_EQ(camera_stream_callback_register(&info), -1);
  // Leaves no terminating zero in the key. It is accepted but kept as its first 31 characters,
  // which is the name it is then removed by.
  std::memset(info.key, 'k', sizeof info.key);
  EXPECT_EQ(camera_stream_callback_register(&info), 0);
  EXPECT_EQ(camera_stream_callback_unregister(std::string(31, 'k').c_str()), 0);
  camera_stream_buff_uninit();
}

}  // namespace
