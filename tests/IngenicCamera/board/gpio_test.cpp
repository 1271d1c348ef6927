// Logical GPIO lines over the sysfs files of the device root: the map's pins,
// active levels and directions, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "ingenic_gpio.h"
#include "temp_root.h"
#include "utils_log.h"

namespace {

using camd::test::RootTest;

// Path as the device sees it; the root object maps it into the test's own directory on reading and
// writing.
std::string value_file(int gpio) { return "/sys/class/gpio/gpio" + std::to_string(gpio) + "/value"; }

// The logger writes into the device root, so that refusals can be checked by their message as well
// as by their return value. log() reads the file anew on each call.
class GpioTest : public RootTest {
 protected:
  void SetUp() override { utils_log_init("/tmp/system.log", 5, 5, 1, 0); }
  void TearDown() override { utils_log_uninit(); }
  std::string log() const { return root.read("/tmp/system.log"); }
};

// The marker "x" is neither level, so finding "0" or "1" afterwards proves that init wrote the
// file.
TEST_F(GpioTest, InitExportsEveryLineAndDrivesOutputsToTheirInitialLevel) {
  // Make the outputs' files show the opposite of what init must write.
  for (int gpio : {51, 53, 57, 58}) root.write(value_file(gpio), "x");
  EXPECT_EQ(ingenic_gpio_init(), 0);
  EXPECT_EQ(root.read(value_file(58)), "0");  // ircutB off, active high
  EXPECT_EQ(root.read(value_file(57)), "0");
  EXPECT_EQ(root.read(value_file(51)), "1");  // IR LEDs off, active low
  // Green off wrote 0, then red off (active low) wrote 1: the shared pin ends high.
  EXPECT_EQ(root.read(value_file(53)), "1");
  EXPECT_EQ(root.read("/sys/class/gpio/gpio51/direction"), "out");
  // The kernel's own inversion stays off, so the value files hold physical levels and the GPIO
  // layer does the inverting. Turning it on here as well would invert active-low lines twice.
  EXPECT_EQ(root.read("/sys/class/gpio/gpio51/active_low"), "0");
  EXPECT_EQ(root.read("/sys/class/gpio/gpio50/direction"), "in");
  EXPECT_EQ(root.read("/sys/class/gpio/gpio49/direction"), "in");
  // The last export written is the PIR's.
  EXPECT_EQ(root.read("/sys/class/gpio/export"), "49");
}

// One call of ingenic_gpio_set. A result of 1 means the level was written and -1 that the request
// was refused; a refused output must still hold its marker.
struct SetCase {
  const char *name;
  int type;
  int value;
  int result;
  int gpio;           // value file checked, 0: none
  const char *level;  // what it must hold afterwards
};

class GpioSetTest : public GpioTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(GpioSetTest, WritesThePhysicalLevelOrRefuses) {
  const SetCase &c = GetParam();
  // Only output pins get the marker. The input on pin 50 is left alone, so the "1" expected for
  // InputRefused is what the device root starts with.
  for (int gpio : {51, 53, 57, 58}) root.write(value_file(gpio), "x");
  EXPECT_EQ(ingenic_gpio_set(c.type, c.value), c.result);
  // Lines that are not on the board have no value file to look at, so just the result counts for
  // them.
  if (c.gpio != 0) {
    EXPECT_EQ(root.read(value_file(c.gpio)), c.level);
  }
}

// Value is logical and level is physical: switching the IR LEDs on writes "0" to pin 51. Green and
// red share pin 53 with opposite active levels, so green on and red off both mean "1". The last
// rows try type numbers outside the map, from -1 to 1 << 30, which must be refused rather than
// used as an index. The lambda turns each name into the test's suffix, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Lines, GpioSetTest,
    ::testing::Values(SetCase{"IrLedOnIsLow", E_SDK_GPIO_IRLED, 1, 1, 51, "0"},
                      SetCase{"IrLedOffIsHigh", E_SDK_GPIO_IRLED, 0, 1, 51, "1"},
                      SetCase{"GreenOnIsHigh", E_SDK_GPIO_LED_GREEN, 1, 1, 53, "1"},
                      SetCase{"RedOnIsLow", E_SDK_GPIO_LED_RED, 1, 1, 53, "0"},
                      SetCase{"IrcutAOn", E_SDK_GPIO_IRCUT_A, 1, 1, 57, "1"},
                      SetCase{"IrcutBOff", E_SDK_GPIO_IRCUT_B, 0, 1, 58, "0"},
                      SetCase{"ValueTwoRefused", E_SDK_GPIO_IRLED, 2, -1, 51, "x"},
                      SetCase{"NegativeValueRefused", E_SDK_GPIO_IRLED, -1, -1, 51, "x"},
                      SetCase{"InputRefused", E_SDK_GPIO_BTN_RESET, 1, -1, 50, "1"},
                      SetCase{"LineNotOnBoard", E_SDK_GPIO_LIGHT_FRONT, 1, -1, 0, ""},
                      SetCase{"EndMarker", E_SDK_GPIO_END, 1, -1, 0, ""},
                      SetCase{"NegativeLine", -1, 1, -1, 0, ""},
                      SetCase{"HugeLine", 1 << 30, 1, -1, 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GpioTest, UnmappedLineLogsTheEndRow) {
  EXPECT_EQ(ingenic_gpio_set(E_SDK_GPIO_LIGHT_FRONT, 1), -1);
  // The message gives the row at which the search ended, here index 7, so adding a line to the map
  // changes the expected text.
  EXPECT_NE(log().find("i:7 s_gpio_map[i].type:35, type:2"), std::string::npos) << log();
}

TEST_F(GpioTest, UnknownValueIsLogged) {
  EXPECT_EQ(ingenic_gpio_set(E_SDK_GPIO_IRLED, 2), -1);
  EXPECT_NE(log().find("unkown val:2"), std::string::npos) << log();
}

// The third result: 0 says the line and value were acceptable but nothing was written, as opposed
// to -1 for a refusal and 1 for success.
TEST_F(GpioTest, OutputWithoutItsValueFileIsNotWritten) {
  std::filesystem::remove(root.host(value_file(51)));
  EXPECT_EQ(ingenic_gpio_set(E_SDK_GPIO_IRLED, 1), 0);
}

// One call of ingenic_gpio_get: the raw file content going in, and the logical value, or -1,
// coming out.
struct GetCase {
  const char *name;
  int type;
  const char *level;  // written to the line's value file; nullptr: file removed
  int result;
};

class GpioGetTest : public GpioTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(GpioGetTest, ReadsTheLogicalValueOrRefuses) {
  const GetCase &c = GetParam();
  // Every type but the PIR falls to the button's pin. For the output and the line not on the
  // board, this puts a readable "0" in pin 50, and the call must still refuse.
  int gpio = c.type == E_SDK_GPIO_PIR ? 49 : 50;
  if (c.level != nullptr) {
    root.write(value_file(gpio), c.level);
  } else {
    std::filesystem::remove(root.host(value_file(gpio)));
  }
  EXPECT_EQ(ingenic_gpio_get(c.type), c.result);
}

// Both inputs are active low, so "0" reads as 1 and "1" as 0, with or without a newline. Any other
// content, an empty file or a missing one gives -1, so a failed read cannot pass for an idle line.
INSTANTIATE_TEST_SUITE_P(
    Lines, GpioGetTest,
    ::testing::Values(GetCase{"ButtonLowIsPressed", E_SDK_GPIO_BTN_RESET, "0", 1},
                      GetCase{"ButtonHighIsReleased", E_SDK_GPIO_BTN_RESET, "1\n", 0},
                      GetCase{"PirLowIsActive", E_SDK_GPIO_PIR, "0\n", 1},
                      GetCase{"PirHighIsIdle", E_SDK_GPIO_PIR, "1", 0},
                      GetCase{"OtherLevelRefused", E_SDK_GPIO_BTN_RESET, "7", -1},
                      GetCase{"GarbageRefused", E_SDK_GPIO_BTN_RESET, "z", -1},
                      GetCase{"EmptyFileRefused", E_SDK_GPIO_BTN_RESET, "", -1},
                      GetCase{"UnreadableRefused", E_SDK_GPIO_PIR, nullptr, -1},
                      GetCase{"OutputRefused", E_SDK_GPIO_IRLED, "0", -1},
                      GetCase{"LineNotOnBoard", E_SDK_GPIO_WIFI_POWER, "0", -1}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
