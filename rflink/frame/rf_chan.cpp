// Packet ioctls: routing, descriptors and result mapping.
#include <cerrno>
#include <cstring>

#include "devnode.h"
#include "frame/rf_io.h"
#include "lmac/lmac_dev.h"
#include "vantrx_ioctl.h"

// Moves single packets between memory and the transceiver's device nodes. A send or receive checks
// its arguments, fills a zeroed driver descriptor and hands it to spi_chan_ioctl, which picks the
// node from the ioctl code and turns a failed call into a negated errno. The caller then folds
// that result and the descriptor's own flags into one return code.
int spi_chan_ioctl(unsigned long code, void *arg) {
  int node = rf_node_of_code(code);
  if (node < 0) return -1;
  int rc = devnode_ioctl(dalfam_lmac_node_fd(node), code, arg);
  return rc < 0 ? -errno : rc;
}

int send_spi_packet(const RfPhyHeader &phy, const RfMacHeader &mac, const void *payload, int length,
                    unsigned long code, uint32_t timeout_ms, int need_ack) {
  if (length < 0 || (payload == nullptr && length > 0)) return kRfErrInval;
  if (static_cast<uint32_t>(length) > kMaxPayloadLen) return kRfErrOversize;
  // Ten payload bytes give an air length of 8 + 21 = 29, while payload_len below still tells the
  // driver 10.
  uint32_t air_len = calc_air_length(static_cast<uint32_t>(length));

  uint8_t header[kHeaderAreaLen] = {};
  RfPhyHeader p = phy;
  p.length = static_cast<uint16_t>(air_len);
  pack_phy_header(p, header);
  pack_mac_header(mac, header + kPhyHeaderLen);

  vantrx_tx_desc d;
  std::memset(&d, 0, sizeof(d));
  d.timeout_ms = timeout_ms;
  d.payload_len = static_cast<uint32_t>(length);
  d.need_ack = need_ack != 0 ? 1 : 0;
  d.air_len = air_len;
  d.header_addr = devnode_user_addr(header, sizeof(header));
  d.payload_addr = length > 0 ? devnode_user_addr(payload, static_cast<size_t>(length)) : 0;
  d.header_byte = phy.phy_mode;

  int rc = spi_chan_ioctl(code, &d);
  if (rc == -ETIME) return kRfErrTimeout;
  if (rc < 0) return rc;
  return d.timed_out != 0 ? kRfErrTimeout : 0;
}

int recv_spi_packet(void *buffer, int capacity, unsigned long code, uint32_t timeout_ms) {
  if (buffer == nullptr || capacity <= 0) return kRfErrInval;
  // The driver stores a whole packet of up to kRfDriverRxLen bytes whatever
  // the buffer: a smaller buffer receives through a bounce buffer.
  thread_local uint8_t bounce[kRfDriverRxLen];
  bool direct = static_cast<size_t>(capacity) >= kRfDriverRxLen;
  uint8_t *into = direct ? static_cast<uint8_t *>(buffer) : bounce;
  size_t into_len = direct ? static_cast<size_t>(capacity) : sizeof(bounce);

  vantrx_rx_desc d;
  std::memset(&d, 0, sizeof(d));
  d.timeout_ms = timeout_ms;
  d.length = static_cast<uint32_t>(into_len);
  d.buf_addr = devnode_user_addr(into, into_len);

  int rc = spi_chan_ioctl(code, &d);
  if (rc == -ETIME) return kRfErrTimeout;
  if (rc < 0) return rc;
  // The ioctl can succeed and still report a failure in these flags, so they are tested before the
  // length is used; an overrun wins when both are set.
  if (d.overrun != 0) return kRfErrOverrun;
  if (d.timed_out != 0) return kRfErrTimeout;
  uint32_t n = d.length;
  if (n > 0x7FFFFFFFu) return kRfErrOversize;
  // Capacity is below kRfDriverRxLen here, so the copy stays inside both buffers. With capacity
  // 256 and n = 400, 256 bytes are copied and 400 is returned.
  if (!direct) std::memcpy(buffer, bounce, n < static_cast<uint32_t>(capacity) ? n : static_cast<size_t>(capacity));
  return static_cast<int>(n);
}
