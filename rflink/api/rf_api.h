#pragma once
// The RF link library's API: what the recorder link calls to bring the camera's
// end of the RF link up (the slave role), keep it, pair, and move packets.
//
// Results are 0 or a positive count on success and negative errno-style codes
// on failure; every function that needs the library fails with -1 (0 for
// rf_get_link_status) while it is not initialised. The library prints its own
// lines on standard output and never goes through the application logger.
#include <cstdint>

// Options of rf_setopt.
enum RfOption : int {
  RF_OPT_DATA_PHY_MODE = 0x1004,       // 5, 9 or 10
  RF_OPT_DATA_POWER_LEVEL = 0x1005,    // 0..4
  RF_OPT_DATA_POWER_TRIM = 0x1006,     // 0..7
  RF_OPT_BEACON_POWER_LEVEL = 0x1007,  // 0..4, written to the chip at once
  RF_OPT_BEACON_POWER_TRIM = 0x1008,   // 0..7
  RF_OPT_ACK_POWER_LEVEL = 0x1009,     // 0..4
  RF_OPT_ACK_POWER_TRIM = 0x100A,      // 0..7
  RF_OPT_PLCP_OFFSET = 0x100B,         // configuration block
  RF_OPT_SEND_TIMEOUT = 0x100C,        // ms
  RF_OPT_RX_CRC_CHECK = 0x100D,        // non-zero: check the CRC-16 of received data
  RF_OPT_HOPPING_TABLE = 0x2001,       // 80 channel numbers; re-initialises the chip
  RF_OPT_CHANNEL_MAP = 0x2002,         // 80 flags, written to the chip at once
  RF_OPT_REINIT = 0x2004,              // re-initialises the chip; no value
  // Configuration block: kept across clean-up, used by the next initialisation.
  RF_OPT_BROADCAST_PERIOD = 0x2005,
  RF_OPT_CHECK_LINK_PERIOD = 0x2006,
  RF_OPT_LINK_TIMEOUT = 0x2007,
  RF_OPT_TOUCH_TIMEOUT = 0x2008,
  RF_OPT_P_LISTEN = 0x2009,
  RF_OPT_MAX_NUM_BC = 0x200A,
  RF_OPT_CAL7_COUNT = 0x200B,
  RF_OPT_CAL7_WAIT = 0x200C,
  RF_OPT_CAL8_COUNT = 0x200D,
  RF_OPT_CAL8_WAIT = 0x200E,
  RF_OPT_VCO_TRIES = 0x200F,
  RF_OPT_VCO_WAIT = 0x2010,
  RF_OPT_INQUIRY_WAIT = 0x2011,
  RF_OPT_D_EVEN_SECTION = 0x2012,
  RF_OPT_VCO_TABLE0 = 0x3004,
  RF_OPT_VCO_TABLE1 = 0x3005,
  RF_OPT_VCO_TABLE2 = 0x3006,
  RF_OPT_VCO_TABLE3 = 0x3007,
  RF_OPT_VCO_FORCE = 0x3008,
};

// Pairing callbacks; both run on the library's link thread.
using RfPairingReadCb = void (*)(void *user_data);  // USER data was queued
using RfPairingEventCb = void (*)(int event, void *user_data);
inline constexpr int RF_PAIRING_EVENT_READY = 1;  // the pairing handshake is complete

extern "C" {

// Initialises the library in the slave role with the camera's RF id: starts
// the chip and the link thread. 0, or the chip initialisation's negative
// result. Initialised already: 0 with the same id, -16 with another (the
// running library keeps its id until rf_cleanup).
int rf_slave_init(uint32_t local_id);
// Stops the link thread, releases the library and shuts the chip down. Calls
// still in progress on other threads end with the library's failure results;
// what they use stays allocated until they have.
void rf_cleanup();
// Sets an option (value of length bytes). 0 or negative.
int rf_setopt(int code, const uint32_t *value, int length);
// The remote (master) ids, at most 4 non-zero ones. Rebuilds the stations.
int rf_set_remote_id(const uint32_t *ids, int count);
// 1 while the link with that remote is established, else 0.
int rf_get_link_status(uint32_t remote_id);

// Sends length bytes to the remote on a data channel once its link is
// established (waiting up to the send time-out). The length, or negative:
// -22 no data or no such remote, -110 no link in time, -11 the driver timed
// out, -161 not acknowledged. ack_bitmap (may be null) gets the 64-bit
// acknowledgement history, low word first.
int rf_send_video_packet(const void *data, int length, int need_ack, uint32_t remote_id, uint32_t ack_bitmap[2]);
int rf_send_audio_packet(const void *data, int length, int need_ack, uint32_t remote_id, uint32_t ack_bitmap[2]);
int rf_send_smsg_packet(const void *data, int length, int need_ack, uint32_t remote_id, uint32_t ack_bitmap[2]);
// Receives one short message: the payload bytes copied (at most buffer_len),
// or negative. flags 0x800: wait at most 1 ms, else without limit.
int rf_recv_smsg_packet(void *buffer, int buffer_len, uint32_t flags, uint32_t *src_id);

// Pairing: the chip goes to the pairing channel with the pairing ids of the
// id group, answers the master's pairing beacon and exchanges USER data.
int rf_start_pairing(RfPairingReadCb read_cb, RfPairingEventCb event_cb, void *user_data, uint8_t id_group);
// Sends USER data (at most 64 bytes) once the handshake is complete: the
// number of bytes sent, or negative.
int rf_send_pairing_data(const void *data, uint32_t length);
// Takes the oldest queued USER message without waiting: bytes copied, or -1.
int rf_recv_pairing_data(void *buffer, uint32_t buffer_len);
int rf_stop_pairing();

const char *rf_version();
const char *rf_build_time();
// The trace ring, oldest entry first, as "#counter, line, name" lines.
int rf_print_trace(char *buffer, uint32_t buffer_len);
// CRC-32/MPEG-2 (0x04C11DB7, initial 0xFFFFFFFF, no reflection, no final XOR).
uint32_t qv_calc_crc32(const void *data, int length);

}  // extern "C"
