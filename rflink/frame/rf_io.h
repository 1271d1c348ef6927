#pragma once
// Channel I/O: routing of the packet ioctls to their device node, the send
// and receive of one packet with the driver's results mapped to the library's
// codes, and the senders and receivers built on them.
#include <cstddef>
#include <cstdint>

#include "frame/rf_frame.h"

// Result codes of sends and receives (negative errno-style values).
inline constexpr int kRfErrTimeout = -11;     // the driver timed out
inline constexpr int kRfErrInval = -22;       // bad argument from the caller
inline constexpr int kRfErrOversize = -90;    // packet or payload too large
inline constexpr int kRfErrOverrun = -160;    // the driver dropped a packet of the channel
inline constexpr int kRfErrNoAck = -161;      // ACK requested, newest transmit not acknowledged
inline constexpr int kRfErrBadPacket = -194;  // HEC or CRC error, CRC-16 mismatch, truncated packet

// Receive flags: wait at most 1 ms (otherwise without limit).
inline constexpr uint32_t kRfRecvNoWait = 0x800;
// The driver stores up to this many bytes of a received packet.
inline constexpr size_t kRfDriverRxLen = 1568;
// Largest user payload of a data send (the 2048-byte buffer less the prefix).
inline constexpr int kRfMaxDataPayload = 2048 - 2;

// Per data send.
struct RfTxParams {
  uint8_t phy_mode;
  uint8_t power_level;
  uint8_t power_trim;
  uint8_t op_mode;
  uint8_t need_ack;
  uint32_t timeout_ms;
};

struct RfPowerRec {
  uint8_t power_level;
  uint8_t power_trim;
};

// Routes the eight transmit and receive codes to their node's descriptor.
// The ioctl's own result, the negated errno when it fails, or -1 without a
// system call for any other code.
int spi_chan_ioctl(unsigned long code, void *arg);

// One packet: both headers packed into the 24-byte header area, the air
// length computed from length. 0 or a negative result.
int send_spi_packet(const RfPhyHeader &phy, const RfMacHeader &mac, const void *payload, int length,
                    unsigned long code, uint32_t timeout_ms, int need_ack);
// One packet into buffer (capacity bytes): the bytes received (> 0) or a
// negative result. A packet longer than capacity is cut to capacity and its
// whole length returned, so that the caller sees it as oversized.
int recv_spi_packet(void *buffer, int capacity, unsigned long code, uint32_t timeout_ms);

// Senders (0 or a negative result).
int send_data_packet(uint32_t dst_id, const void *frame, int frame_len, const RfTxParams &p, uint32_t ack_out[2],
                     int header_type);
int send_mgmt_packet(uint32_t dst_id, const void *payload, int length, uint8_t op_mode);
int send_sys_packet(uint32_t src_id, const void *payload, int length, const RfPowerRec &power);
// The data-send core under the video, audio and short-message senders: the
// payload length, or a negative result.
int rf_send_core(const void *payload, int length, int need_ack, uint32_t remote_id, uint32_t ack_out[2],
                 int header_type, uint32_t timeout_ms);

// Receivers.
int recv_data_packet(void *buffer, int capacity, uint32_t flags, int header_type);
int recv_mgmt_packet(void *buffer, int capacity, uint32_t timeout_ms);
// The receive core: payload bytes copied (at most buffer_len), or a negative result.
int socket_recvfrom(void *buffer, int buffer_len, uint32_t flags, uint32_t *src_id, int header_type);
