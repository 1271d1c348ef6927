/*
 * Pure conversions and decisions shared by the adapter's threads and slots; results depend on the
 * arguments alone, with no state kept between calls.
 */
#include "rf_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main_system.h"
#include "nvr_tx.h"

bool rf_heartbeat_orders_reset(uint8_t type, const void *payload, int size) {
  static constexpr uint8_t kHeartbeat = 4;
  if (type != kHeartbeat || payload == nullptr || size <= 8) return false;
  return std::memcmp(payload, "RESET", 5) == 0;
}

RfSignal rf_signal_from_counts(int64_t d_sent, int64_t d_unacked) {
  if (d_sent <= 0) return {0, 5};
  // For 200 sent and 50 unacknowledged the ratio is 25.0, so per is 25 and the level 5 - 25 / 20 =
  // 4; level 0 needs a full 100.
  float ratio = static_cast<float>(d_unacked) / static_cast<float>(d_sent) * 100.0f;
  int per = static_cast<int>(ratio);
  return {per, 5 - per / 20};
}

bool rf_id_from_text(const char *text, size_t text_size, uint32_t *id) {
  // "0x1a" yields 0x1a; a text of one or two characters has no digits left and yields id 0, still
  // with true.
  size_t n = strnlen(text, text_size);
  if (n == 0) return false;
  // The text has the form "0x%x": the digits start at its third character.
  std::string digits = n > 2 ? std::string(text + 2, n - 2) : std::string();
  *id = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
  return true;
}

void rf_id_to_text(uint32_t id, char *text, size_t text_size) { std::snprintf(text, text_size, "0x%x", id); }

int rf_led_state_for_status(int status) {
  return status == CONNECT_STATUS_LOGGED_IN ? LED_STATE_GREEN_STATIC : LED_STATE_RED_STATIC;
}
