// Clock, time zone, light, night vision and the speaker.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "camera_cmd.h"
#include "fake_bus.h"
#include "ircut_handle.h"
#include "ops_test_support.h"
#include "system_cmd.h"
#include "temp_root.h"
#include "wall_clock.h"

namespace {

using camd::test::FakeBus;
using camd::test::RootTest;
using factory_ops_test::call;
using factory_ops_test::ops;
using factory_ops_test::session;

// The text is local time and must be read with the zone of the root's /etc/TZ; taken as UTC the
// clock would be eight hours ahead of the expected value.
TEST_F(RootTest, SetTimeMovesTheCamerasClockInItsZone) {
  // POSIX zone texts count westwards, so "CST-8" lies eight hours east of UTC.
  root.write("/etc/TZ", "CST-8\n");
  EXPECT_EQ(call(ops().OnSetTime, "2031-05-06 07:08:09"), 1);
  // 07:08:09 at eight hours east is 23:08:09 UTC of the day before.
  const time_t expected = 1935788889;  // 2031-05-05 23:08:09 UTC
  const time_t now = camd::wall_seconds();
  EXPECT_GE(now, expected);
  // The clock runs on after it is set, so up to a minute is allowed for a slow machine.
  EXPECT_LT(now, expected + 60);
}

TEST_F(RootTest, SetTimeRunsNothingForTextOutsideItsCharacters) {
  // The rows cover a command behind a valid time, a command substitution, a quote, an empty text
  // and a text over the length limit.
  const std::string cases[] = {
      "2031-05-06 07:08:09;reboot",
      "$(reboot)",
      "2031-05-06\"07",
      "",
      std::string(58, '1'),  // one too long
  };
  for (const auto &text : cases) EXPECT_EQ(call(ops().OnSetTime, text), 0) << text;
  EXPECT_EQ(root.read("/var/log/standins.log").find("date"), std::string::npos);
}

class Settings : public RootTest {
 protected:
  FakeBus bus;
};

// The value counts hours from UTC-12, so the stored zone is (value - 12) * 3600: "20" gives 8 *
// 3600 = 28800 and "0" gives -43200.
TEST_F(Settings, TimeZoneStoresSecondsEastOfUtc) {
  SystemNtpConf conf{};
  conf.ntp.enable = 1;
  conf.zone = 3600;
  std::vector<SystemNtpConf> sets;
  bus.on_get(SDK_CMD_SYSTEM_NTP_CONF_GET, conf);
  bus.on_set(SDK_CMD_SYSTEM_NTP_CONF_SET, &sets);
  const struct {
    const char *value;
    int32_t zone;
  } cases[] = {{"20", 28800}, {"12", 0}, {"0", -43200}, {"24", 43200}};
  for (const auto &c : cases) EXPECT_EQ(call(ops().OnSetTimeZone, c.value), 1) << c.value;
  ASSERT_EQ(sets.size(), std::size(cases));
  for (size_t i = 0; i < sets.size(); i++) {
    EXPECT_EQ(sets[i].zone, cases[i].zone) << cases[i].value;
    EXPECT_EQ(sets[i].ntp.enable, 1u);  // the rest as read
  }
  // The set fails first while the read still works, then the read fails too; either one is enough
  // for 0.
  bus.on_result(SDK_CMD_SYSTEM_NTP_CONF_SET, -1);
  EXPECT_EQ(call(ops().OnSetTimeZone, "20"), 0);
  bus.on_result(SDK_CMD_SYSTEM_NTP_CONF_GET, -1);
  EXPECT_EQ(call(ops().OnSetTimeZone, "20"), 0);
}

// Hours from UTC-12 outside 0 to 26 (UTC-12 to UTC+14) are refused before
// the time section is read or set, whatever their size.
TEST_F(Settings, TimeZoneOutsideTheWorldsZonesIsRefused) {
  SystemNtpConf conf{};
  conf.zone = 3600;
  std::vector<SystemNtpConf> sets;
  bus.on_get(SDK_CMD_SYSTEM_NTP_CONF_GET, conf);
  bus.on_set(SDK_CMD_SYSTEM_NTP_CONF_SET, &sets);
  // 596524 hours are 2147486400 seconds, just above the 32-bit limit of 2147483647, so the range
  // has to be checked before the multiplication. 26 is the last value taken: 14 * 3600 = 50400.
  const struct {
    const char *value;
    int result;
    int32_t zone;
  } cases[] = {
      {"1000000", 0, 0},          {"596524", 0, 0},          {"2147483647", 0, 0},
      {"999999999999999", 0, 0},  {"-99999999999999", 0, 0}, {"-1", 0, 0},
      {"27", 0, 0},               {"26", 1, 50400},          {"0", 1, -43200},
      {"12", 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    // Emptied for each row, so the count below belongs to this value alone.
    sets.clear();
    EXPECT_EQ(call(ops().OnSetTimeZone, c.value), c.result);
    ASSERT_EQ(sets.size(), c.result == 1 ? 1u : 0u);
    if (c.result == 1) {
      EXPECT_EQ(sets[0].zone, c.zone);
    }
  }
}

// Texts "1" and "2" select modes 2 and 1, crosswise. Any other text here keeps the mode that was
// read, 7, and the record is set all the same. "10" shows that the whole text counts and not its
// first character.
TEST_F(Settings, NightVisionTextSelectsTheIrCutMode) {
  SystemIrcutConf conf{};
  conf.mode = 7;
  conf.day_critical = 55;
  std::vector<SystemIrcutConf> sets;
  bus.on_get(SDK_CMD_SYSTEM_IRCUT_PARAM_GET, conf);
  bus.on_set(SDK_CMD_SYSTEM_IRCUT_PARAM_SET, &sets);
  const struct {
    const char *value;
    uint32_t mode;
  } cases[] = {{"0", 0}, {"1", 2}, {"2", 1}, {"3", 7}, {"10", 7}};
  for (const auto &c : cases) EXPECT_EQ(call(ops().OnSetNightVision, c.value), 1) << c.value;
  ASSERT_EQ(sets.size(), std::size(cases));
  for (size_t i = 0; i < sets.size(); i++) {
    EXPECT_EQ(sets[i].mode, cases[i].mode) << cases[i].value;
    // Only the mode is replaced; the threshold comes back as it was read.
    EXPECT_EQ(sets[i].day_critical, 55u);
  }
  bus.on_result(SDK_CMD_SYSTEM_IRCUT_PARAM_SET, -1);
  EXPECT_EQ(call(ops().OnSetNightVision, "1"), 0);
}

// The text becomes the value of the front light's line, and a refusal by the camera module is
// passed on as 0.
TEST_F(Settings, LightFollowsTheTextAndFailsWhereTheBoardHasNoFrontLight) {
  std::vector<sdk_gpio_state> sets;
  bus.on_set(SDK_CMD_CAMERA_GPIO_STATE_SET, &sets);
  EXPECT_EQ(call(ops().OnSetLightState, "1"), 1);
  EXPECT_EQ(call(ops().OnSetLightState, "0"), 1);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].type, E_SDK_GPIO_LIGHT_FRONT);
  EXPECT_EQ(sets[0].value, 1);
  EXPECT_EQ(sets[1].value, 0);
  bus.on_result(SDK_CMD_CAMERA_GPIO_STATE_SET, -1);  // no such line on this board
  EXPECT_EQ(call(ops().OnSetLightState, "1"), 0);
}

// 1000 bytes hold three pieces of 320, which is 960. Each piece carries the codec that the
// encoder's parameters name.
TEST_F(Settings, SpeakerGetsWholePiecesOf320BytesInOrderWithTheEncodersCodec) {
  aenc_info aenc{};
  aenc.type = 20;
  bus.on_get(SDK_CMD_CAMERA_AENC_PARAM_GET, aenc);
  std::vector<std::string> pieces;
  std::vector<int> codecs;
  // Copies the bytes out during the call, since the record only points to them.
  bus.on(SDK_CMD_CAMERA_ADEC_DATA_PUSH, [&](void *arg) {
    const auto *d = static_cast<const camera_adec_data *>(arg);
    pieces.emplace_back(static_cast<const char *>(d->data), static_cast<size_t>(d->len));
    codecs.push_back(d->codec);
    return 0;
  });
  std::string pcm(1000, '\0');
  // The pieces start with the bytes 0, 192 and 128, so swapped or repeated pieces would not
  // compare equal.
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = static_cast<char>(i * 7);
  EXPECT_EQ(call(ops().OnStartIntercom, pcm), 1);
  ASSERT_EQ(pieces.size(), 3u);  // the last 40 bytes are dropped
  for (size_t k = 0; k < 3; k++) {
    EXPECT_EQ(pieces[k], pcm.substr(k * 320, 320)) << k;
    EXPECT_EQ(codecs[k], 20);
  }
}

// 700 bytes would make two pieces, so a count of one shows that the first failure ends the loop.
// When the encoder's parameters cannot be read, not even the first piece is pushed and the count
// stays.
TEST_F(Settings, SpeakerFailsOnAFailedPushOrEncoderRead) {
  bus.on_get(SDK_CMD_CAMERA_AENC_PARAM_GET, aenc_info{});
  bus.on_result(SDK_CMD_CAMERA_ADEC_DATA_PUSH, -1);
  EXPECT_EQ(call(ops().OnStartIntercom, std::string(700, 'a')), 0);
  EXPECT_EQ(bus.count(SDK_CMD_CAMERA_ADEC_DATA_PUSH), 1);  // nothing after the failure
  bus.on_result(SDK_CMD_CAMERA_AENC_PARAM_GET, -1);
  EXPECT_EQ(call(ops().OnStartIntercom, std::string(700, 'a')), 0);
  EXPECT_EQ(bus.count(SDK_CMD_CAMERA_ADEC_DATA_PUSH), 1);
}

}  // namespace
