/*
 * Finds items in a received message and builds the reply over the same buffer. Item values point
 * into that buffer, so they must be used before a Reply is constructed. Errors are collected in
 * ok_ rather than reported by each call.
 */
#include "request_reply.h"

#include <cstring>

#include "tlib_ops.h"

namespace factory_requests {

Item request_item(const ProtoMsg *msg, const char *name) {
  Item item;
  if (msg == nullptr || msg->data == nullptr) return item;
  item.found = PROTO_GetValueByName(msg->data, name, &item.value, &item.length) == 1;
  if (!item.found || item.length < 0) item = Item{};
  return item;
}

Reply::Reply(ProtoMsg *msg, const char *client, int client_length) : msg_(msg), ok_(false) {
  // The client bytes are kept before the head clears the buffer they may
  // point into.
  char kept[kClientMax];
  // A null client or negative length counts as 0, which leaves "Client" out; 40 bytes are cut to
  // 32.
  const int n = client == nullptr || client_length < 0 ? 0 : (client_length > kClientMax ? kClientMax : client_length);
  if (n > 0) std::memcpy(kept, client, static_cast<size_t>(n));
  if (msg_ == nullptr || PROTO_MakeDataHead(msg_, PROTOCOL_REPLYTRANSFER) != PROTO_HEAD_LEN) return;
  ok_ = true;
  if (n > 0) add("Client", kept, n);
}

Reply &Reply::add(const char *name, const char *value, int length) {
  // The first failure sticks: later adds write nothing.
  if (ok_ && PROTO_AddOneItem(msg_, name, value, length) < 0) ok_ = false;
  return *this;
}

Reply &Reply::add(const char *name, const char *text) { return add(name, text, static_cast<int>(std::strlen(text))); }

const TlibOps *ops_of(const TlibSession *session) { return session == nullptr ? nullptr : session->ops; }

}  // namespace factory_requests
