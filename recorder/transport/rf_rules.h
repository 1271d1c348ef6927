#pragma once
// The RF adapter's small rules, free of threads and of the RF library: the
// recorder's reset order, the signal level from the packet-error rate, the id
// texts of app.json and the LED state of a connection status.
#include <cstddef>
#include <cstdint>

// True when a packet orders a reboot: a heartbeat (type 4) whose payload is
// present, longer than 8 bytes and begins with "RESET".
bool rf_heartbeat_orders_reset(uint8_t type, const void *payload, int size);

// The packet-error rate in percent of one report period (integer part of
// unacked / sent * 100 in single precision; 0 when nothing was sent) and the
// signal level 5 - PER / 20 that goes with it.
struct RfSignal {
  int per;
  int level;
};
RfSignal rf_signal_from_counts(int64_t d_sent, int64_t d_unacked);

// An id text of app.json ("0x%x", at most text_size bytes, not necessarily
// terminated): true with the id parsed as hex from the third character on;
// false for an empty text.
bool rf_id_from_text(const char *text, size_t text_size, uint32_t *id);
// Writes "0x%x" of id into text (text_size bytes, terminated).
void rf_id_to_text(uint32_t id, char *text, size_t text_size);

// The LED state that shows a connection status: green steady when logged in,
// red steady otherwise.
int rf_led_state_for_status(int status);
