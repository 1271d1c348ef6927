#pragma once
// The user side of the vantrx packet ioctls, for code that drives the driver
// directly (its tests and benchmarks): builds the 24-byte PHY and MAC header
// the chip expects behind the 0x1F command and runs the transmit, receive and
// ack-list codes through the device-node seam.
#include <errno.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "devnode.h"
#include "vantrx_ioctl.h"

namespace camd::vantrx_user {

// The header area: the PHY header, then the MAC header. The air length counts
// the MAC header and the air body; a received packet ends with the CRC-16 of
// its air body.
inline constexpr size_t kPhyLen = 10;
inline constexpr size_t kMacLen = 14;
inline constexpr size_t kHeaderLen = kPhyLen + kMacLen;
inline constexpr size_t kCrcLen = 2;
// Transmitted PHY header byte 0: the far end is asked for an ACK.
inline constexpr uint8_t kPhyAckRequest = 0x08;
inline constexpr size_t kRxBufferLen = 1568;

inline void put_be32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Header of a packet with an air body of body_len bytes.
inline std::array<uint8_t, kHeaderLen> tx_header(uint8_t type, uint32_t src, uint32_t dst, size_t body_len,
                                                 bool ack_request) {
  std::array<uint8_t, kHeaderLen> h{};
  uint32_t air_len = uint32_t(body_len + kMacLen);
  h[0] = uint8_t(0x80 | (ack_request ? kPhyAckRequest : 0));
  h[1] = uint8_t(0x90 | ((air_len >> 8) & 0x0F));
  h[2] = uint8_t(air_len);
  h[kPhyLen] = uint8_t(type << 1);
  put_be32(&h[kPhyLen + 1], src);
  put_be32(&h[kPhyLen + 5], dst);
  return h;
}

struct TxResult {
  int rc = 0;  // 0 or the negative errno of the ioctl
  vantrx_tx_desc desc{};
};

struct TxRequest {
  uint8_t type = 9;
  uint32_t src = 0;
  uint32_t dst = 0;
  bool ack_request = false;  // PHY ACK request bit (what the far end answers)
  uint32_t need_ack = 0;     // the driver waits for the report
  uint32_t timeout_ms = 1000;
  std::span<const uint8_t> first;  // optional first part of the body
  std::span<const uint8_t> payload;
  int64_t air_len_adjust = 0;  // added to the air length (malformed requests)
};

inline TxResult transmit(int fd, unsigned long code, const TxRequest &r) {
  size_t body = r.first.size() + r.payload.size();
  auto header = tx_header(r.type, r.src, r.dst, body, r.ack_request);
  TxResult out;
  vantrx_tx_desc &d = out.desc;
  d.timeout_ms = r.timeout_ms;
  d.first_len = uint32_t(r.first.size());
  d.payload_len = uint32_t(r.payload.size());
  d.need_ack = r.need_ack;
  d.air_len = uint32_t(int64_t(body + kMacLen) + r.air_len_adjust);
  d.header_addr = devnode_user_addr(header.data(), header.size());
  d.first_addr = r.first.empty() ? 0 : devnode_user_addr(r.first.data(), r.first.size());
  d.payload_addr = r.payload.empty() ? 0 : devnode_user_addr(r.payload.data(), r.payload.size());
  d.timed_out = 0xAA;
  d.ack_wait = 0xAA;
  out.rc = devnode_ioctl(fd, code, &d) == 0 ? 0 : -errno;
  return out;
}

struct RxResult {
  int rc = 0;
  vantrx_rx_desc desc{};
  std::vector<uint8_t> bytes;  // the stored packet (desc.length bytes)

  uint8_t header_type() const { return bytes.empty() ? 0xFF : bytes[kPhyLen] >> 1 & 0x1F; }
  // The air body as sent by the far end (after PHY and MAC header, before the CRC).
  std::vector<uint8_t> body() const {
    if (bytes.size() < kPhyLen + kMacLen + kCrcLen) return {};
    return {bytes.begin() + kPhyLen + kMacLen, bytes.end() - kCrcLen};
  }
};

inline RxResult receive(int fd, unsigned long code, uint32_t timeout_ms) {
  RxResult out;
  std::vector<uint8_t> buf(kRxBufferLen, 0);
  out.desc.timeout_ms = timeout_ms;
  out.desc.buf_addr = devnode_user_addr(buf.data(), buf.size());
  out.rc = devnode_ioctl(fd, code, &out.desc) == 0 ? 0 : -errno;
  if (out.rc == 0) buf.resize(out.desc.length <= buf.size() ? out.desc.length : buf.size());
  if (out.rc == 0) out.bytes = std::move(buf);
  return out;
}

inline vantrx_ack_list ack_list(int fd, unsigned long code, int *rc = nullptr) {
  vantrx_ack_list l;
  std::memset(&l, 0xA5, sizeof(l));
  int r = devnode_ioctl(fd, code, &l) == 0 ? 0 : -errno;
  if (rc != nullptr) *rc = r;
  return l;
}

inline int control(int fd, unsigned long code) { return devnode_ioctl(fd, code, nullptr) == 0 ? 0 : -errno; }

inline int reg_set(int fd, uint8_t bank, uint8_t addr, uint32_t value, uint32_t len) {
  vantrx_reg_access a{};
  a.bank = bank;
  a.addr = addr;
  a.value = value;
  a.len = len;
  return devnode_ioctl(fd, VANTRX_IOC_REG_SET, &a) == 0 ? 0 : -errno;
}

inline uint32_t reg_get(int fd, uint8_t bank, uint8_t addr, uint32_t len) {
  vantrx_reg_access a{};
  a.bank = bank;
  a.addr = addr;
  a.len = len;
  if (devnode_ioctl(fd, VANTRX_IOC_REG_GET, &a) != 0) return 0xFFFFFFFF;
  return a.read_value;
}

// Codes by channel (vantrx_chan order: management, short message, video, audio).
inline constexpr unsigned long kTxCode[4] = {VANTRX_IOC_TX_MGMT, VANTRX_IOC_TX_SMSG, VANTRX_IOC_TX_VIDEO,
                                             VANTRX_IOC_TX_AUDIO};
inline constexpr unsigned long kRxCode[4] = {VANTRX_IOC_RX_MGMT, VANTRX_IOC_RX_SMSG, VANTRX_IOC_RX_VIDEO,
                                             VANTRX_IOC_RX_AUDIO};
inline constexpr unsigned long kAckCode[4] = {VANTRX_IOC_ACK_MGMT, VANTRX_IOC_ACK_SMSG, VANTRX_IOC_ACK_VIDEO,
                                              VANTRX_IOC_ACK_AUDIO};
// A header type that the driver routes to each channel.
inline constexpr uint8_t kTypeOf[4] = {5, 13, 9, 11};

}  // namespace camd::vantrx_user
