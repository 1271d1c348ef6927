// The pairing API: start and stop go to the link thread; USER data is sent on
// the caller's thread and taken from the queue without waiting.
#include <cstring>

#include "api/rf_internal.h"
#include "context/rf_context.h"
#include "frame/rf_io.h"
#include "link/rf_link_ctx.h"
#include "link/rf_request.h"
#include "pairing/rf_pairing.h"

// Hands start and stop to the link thread as requests, while USER data is sent and fetched
// directly on the caller's thread. Each call holds the context for its duration and returns -1
// when there is no link context. Sending is refused until the state is READY, so an application
// waits for that event after starting; received messages can be fetched once the read callback has
// run.
int rf_start_pairing(RfPairingReadCb read_cb, RfPairingEventCb event_cb, void *user_data, uint8_t id_group) {
  RfContextHold c;
  RfLinkTaskCtx *l = c ? c->link : nullptr;
  if (l == nullptr) return -1;
  RfLinkRequest r{};
  r.command = RF_REQ_START_PAIRING;
  r.pairing.read_cb = read_cb;
  r.pairing.event_cb = event_cb;
  r.pairing.user_data = user_data;
  r.pairing.id_group = id_group;
  return post_request(*l, r);
}

int rf_stop_pairing() {
  RfContextHold c;
  RfLinkTaskCtx *l = c ? c->link : nullptr;
  if (l == nullptr) return -1;
  RfLinkRequest r{};
  r.command = RF_REQ_STOP_PAIRING;
  return post_request(*l, r);
}

int rf_send_pairing_data(const void *data, uint32_t length) {
  RfContextHold c;
  RfLinkTaskCtx *l = c ? c->link : nullptr;
  if (l == nullptr || l->pairing.state != RF_PAIRING_READY) return -1;
  RfPairing &p = l->pairing;
  // Longer data is cut, not split: a length of 100 sends 64 bytes and returns 64 on success.
  uint32_t n = length < kRfPairingDataLen ? length : kRfPairingDataLen;
  // A null pointer is accepted with length 0, which sends an empty message.
  if (data == nullptr && n > 0) return kRfErrInval;
  RfPairingPayload out{};
  out.session_id = p.session_id;
  out.data_length = static_cast<uint16_t>(n);
  out.command = kRfPairingResponse;
  out.seqn = p.seqn.fetch_add(1);
  out.kind = kRfPairingUser;
  if (n > 0) std::memcpy(out.data, data, n);
  int rc = rf_pairing_send(p, out);
  return rc < 0 ? rc : static_cast<int>(n);
}

int rf_recv_pairing_data(void *buffer, uint32_t buffer_len) {
  RfContextHold c;
  RfLinkTaskCtx *l = c ? c->link : nullptr;
  if (l == nullptr) return -1;
  RfPairingMsg m;
  if (l->pairing.queue.try_pop(&m) != 0) return -1;
  // The message has already left the queue, so what does not fit is lost: 40 bytes into a 16-byte
  // buffer returns 16 and drops 24.
  uint32_t n = m.length < buffer_len ? m.length : buffer_len;
  if (n > 0 && buffer != nullptr) std::memcpy(buffer, m.data, n);
  return static_cast<int>(n);
}
