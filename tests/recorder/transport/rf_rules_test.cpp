// The RF adapter's rules: the reset order, the signal level, the id texts and
// the LEDs of a status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main_system.h"
#include "nvr_tx.h"
#include "rf_rules.h"

namespace {

// Two conditions besides the prefix decide the answer: the type must be 4 and the payload longer
// than 8 bytes. The 9-byte and 8-byte rows pin that limit from both sides, and the last three rows
// show that a fitting text in another packet type does nothing.
TEST(RfRules, OnlyALongHeartbeatBeginningWithResetOrdersAReboot) {
  struct Case {
    uint8_t type;
    std::string payload;
    bool reset;
  };
  const Case cases[] = {
      {4, "RESET-device", true},  // 12 bytes
      {4, "RESETabcd", true},     // 9 bytes: just over the limit
      {4, "RESETabc", false},     // 8 bytes
      {4, "RESET", false},
      {4, "hello, camera", false},
      {1, "RESET-device", false},  // media
      {2, "RESET-device", false},  // message
      {5, "RESET-device", false},  // upgrade block
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rf_heartbeat_orders_reset(c.type, c.payload.data(), static_cast<int>(c.payload.size())), c.reset)
        << int(c.type) << " " << c.payload;
  }
  // The length alone would qualify here, so the null pointer has to be refused before the text is
  // compared.
  EXPECT_FALSE(rf_heartbeat_orders_reset(4, nullptr, 12));
}

// The rate is the whole percentage of unacknowledged chunks, so 16 of 64 gives 25 and level 4.
// Level 5 ends between 19 and 20. With a sent count of zero or below there is no division: the
// rate is 0 and the level 5, even with 7 unacknowledged.
TEST(RfRules, PacketErrorRateGivesTheSignalLevel) {
  struct Case {
    int64_t sent, unacked;
    int per, level;
  };
  const Case cases[] = {
      {100, 0, 0, 5}, {100, 19, 19, 5}, {100, 20, 20, 4}, {100, 37, 37, 4}, {100, 99, 99, 1},
      {100, 100, 100, 0}, {0, 0, 0, 5}, {0, 7, 0, 5}, {-3, 1, 0, 5}, {64, 16, 25, 4},
  };
  for (const Case &c : cases) {
    RfSignal s = rf_signal_from_counts(c.sent, c.unacked);
    EXPECT_EQ(s.per, c.per) << c.sent << "/" << c.unacked;
    EXPECT_EQ(s.level, c.level) << c.sent << "/" << c.unacked;
  }
}

TEST(RfRules, IdTextsAreLowerCaseHexWithPrefix) {
  uint32_t id = 0;
  char text[32] = "0x5a";
  ASSERT_TRUE(rf_id_from_text(text, sizeof(text), &id));
  EXPECT_EQ(id, 0x5Au);
  std::strcpy(text, "0x0B0B0001");
  ASSERT_TRUE(rf_id_from_text(text, sizeof(text), &id));
  EXPECT_EQ(id, 0x0B0B0001u);

  char empty[32] = {};
  // A marker value, to show that a failed parse leaves the caller's id untouched.
  id = 7;
  EXPECT_FALSE(rf_id_from_text(empty, sizeof(empty), &id));
  EXPECT_EQ(id, 7u);

  rf_id_to_text(0xABCDEF12, text, sizeof(text));
  EXPECT_STREQ(text, "0xabcdef12");
  ASSERT_TRUE(rf_id_from_text(text, sizeof(text), &id));
  EXPECT_EQ(id, 0xABCDEF12u);

  // A text filling its field without a terminator is read within the field.
  char full[32];
  // After the prefix, 30 digits remain, far more than a 32-bit id holds, so only the success is
  // checked and not the value.
  std::memset(full, '1', sizeof(full));
  full[0] = '0';
  full[1] = 'x';
  EXPECT_TRUE(rf_id_from_text(full, sizeof(full), &id));
}

TEST(RfRules, OnlyLoggedInShowsGreen) {
  EXPECT_EQ(rf_led_state_for_status(CONNECT_STATUS_LOST), LED_STATE_RED_STATIC);
  EXPECT_EQ(rf_led_state_for_status(CONNECT_STATUS_LINKED), LED_STATE_RED_STATIC);
  EXPECT_EQ(rf_led_state_for_status(CONNECT_STATUS_LOGIN_FAILED), LED_STATE_RED_STATIC);
  EXPECT_EQ(rf_led_state_for_status(CONNECT_STATUS_LOGGED_IN), LED_STATE_GREEN_STATIC);
}

}  // namespace
