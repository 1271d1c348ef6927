/*
 * Runs one slot of the session's operations table and turns its result into a reply built in the
 * buffer the request came in. A null table or slot returns 0 before the message is read or
 * changed, while a slot that fails is still answered, with "Ret" "0". Order matters because
 * writing the head clears the buffer: set_request calls its slot before it builds the Reply,
 * whereas plain_request and text_request need only the client bytes, which Reply saves, and build
 * it first.
 */
#include "request_kinds.h"

#include <vector>

namespace factory_requests {

int set_request(TlibSession *session, ProtoMsg *msg, const char *client, int client_length, const char *item,
                Need need, SetSlot slot, const char *code) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->*slot == nullptr) return 0;
  const Item value = request_item(msg, item);
  if (!value.found || (need == Need::kNotEmpty && value.empty())) return 0;
  // The slot reads the value in place: the reply's head has not cleared it yet.
  const int ok = (ops->*slot)(session, value.value, value.length);
  return Reply(msg, client, client_length).add("Command_Param", code).ret(ok != 0).written();
}

int plain_request(TlibSession *session, ProtoMsg *msg, const char *client, int client_length, SessionSlot slot,
                  const char *code) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->*slot == nullptr) return 0;
  Reply reply(msg, client, client_length);
  reply.add("Command_Param", code);
  return reply.ret((ops->*slot)(session) != 0).written();
}

int text_request(TlibSession *session, ProtoMsg *msg, const char *client, int client_length, GetSlot slot, int size,
                 const char *code, const char *out_item) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->*slot == nullptr) return 0;
  Reply reply(msg, client, client_length);
  reply.add("Command_Param", code);
  // One byte more than the slot is told of: size 8 gives nine zeroed bytes, so eight characters
  // still end in a zero.
  std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
  const int ok = (ops->*slot)(session, text.data(), size);
  if (ok != 0 && out_item != nullptr) reply.add(out_item, text.data());
  return reply.ret(ok != 0).written();
}

}  // namespace factory_requests
