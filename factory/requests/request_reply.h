#pragma once
// How every test request reads its items and writes its reply: command 11 in
// the received buffer, "Client" first when the request had one.
#include <string>

#include "facture_requests.h"

namespace factory_requests {

// "Client" bytes echoed in a reply: at most this many.
inline constexpr int kClientMax = 32;

// An item of the received request: pointer into the message and length.
struct Item {
  const char *value = nullptr;
  int length = 0;
  bool found = false;
  bool empty() const { return !found || length == 0; }
};
Item request_item(const ProtoMsg *msg, const char *name);

// The reply under construction. The head (which clears the buffer) is written
// by the constructor; a failure of the head or of any item spoils the reply,
// and written() then says no reply is to be sent.
class Reply {
 public:
  Reply(ProtoMsg *msg, const char *client, int client_length);
  Reply &add(const char *name, const char *value, int length);
  Reply &add(const char *name, const char *text);
  // "Ret" "1" for success, "0" otherwise.
  Reply &ret(bool success) { return add("Ret", success ? "1" : "0"); }
  // The handler's result: 1 when a whole reply stands in the buffer.
  int written() const { return ok_ ? 1 : 0; }

 private:
  ProtoMsg *msg_;
  bool ok_;
};

// The session's operations table, or null (then no request can act).
const TlibOps *ops_of(const TlibSession *session);

}  // namespace factory_requests
