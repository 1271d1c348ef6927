// Send and receive entry points of the data channels.
#include "api/rf_internal.h"
#include "context/rf_context.h"
#include "frame/rf_io.h"
#include "link/rf_station.h"
#include "lmac/lmac_dev.h"

namespace {

// Common path of the three send calls, which differ only in header_type. Arguments and remote are
// checked before any waiting, so an unknown id fails at once.
int send_entry(const void *data, int length, int need_ack, uint32_t remote_id, uint32_t ack_bitmap[2],
               int header_type) {
  // Keeps the library's memory alive until this call returns, even if rf_cleanup runs while it
  // waits.
  RfContextHold c;
  if (!c) return -1;
  if (data == nullptr) return kRfErrInval;
  RfStat *st = rf_find_station(*c->link, remote_id);
  if (st == nullptr) return kRfErrInval;
  // The full time-out is given to this wait and again to the send below: with the initial 100 ms,
  // a link that comes up after 90 ms still leaves the send its own 100 ms.
  int rc = wait_link_state(*st, c->send_timeout_ms);
  if (rc != 0) return rc;
  return rf_send_core(data, length, need_ack, remote_id, ack_bitmap, header_type, c->send_timeout_ms);
}

// Unlike sending, receiving looks up no station and waits for no link state; header_type tells the
// socket layer which channel is wanted.
int recv_entry(void *buffer, int buffer_len, uint32_t flags, uint32_t *src_id, int header_type) {
  RfContextHold c;
  if (!c) return -1;
  return socket_recvfrom(buffer, buffer_len, flags, src_id, header_type);
}

}  // namespace

int rf_send_video_packet(const void *data, int length, int need_ack, uint32_t remote_id, uint32_t ack_bitmap[2]) {
  return send_entry(data, length, need_ack, remote_id, ack_bitmap, RF_HDR_VIDEO);
}
int rf_send_audio_packet(const void *data, int length, int need_ack, uint32_t remote_id, uint32_t ack_bitmap[2]) {
  return send_entry(data, length, need_ack, remote_id, ack_bitmap, RF_HDR_AUDIO);
}
int rf_send_smsg_packet(const void *data, int length, int need_ack, uint32_t remote_id, uint32_t ack_bitmap[2]) {
  return send_entry(data, length, need_ack, remote_id, ack_bitmap, RF_HDR_SMSG);
}

int rf_recv_smsg_packet(void *buffer, int buffer_len, uint32_t flags, uint32_t *src_id) {
  return recv_entry(buffer, buffer_len, flags, src_id, RF_HDR_SMSG);
}
int rf_recv_video_packet(void *buffer, int buffer_len, uint32_t flags, uint32_t *src_id) {
  return recv_entry(buffer, buffer_len, flags, src_id, RF_HDR_VIDEO);
}
int rf_recv_audio_packet(void *buffer, int buffer_len, uint32_t flags, uint32_t *src_id) {
  return recv_entry(buffer, buffer_len, flags, src_id, RF_HDR_AUDIO);
}
