#pragma once
// Helpers the command side shares: decoding a recorder's message body and
// queuing one of the camera's messages.
#include <protobuf-c/protobuf-c.h>

#include <cstdint>
#include <memory>

// A decoded message, freed with the run time's free function.
template <typename T>
struct NvrPbFree {
  void operator()(T *m) const { protobuf_c_message_free_unpacked(&m->base, nullptr); }
};
template <typename T>
using NvrPb = std::unique_ptr<T, NvrPbFree<T>>;

// Decodes body_len bytes at body as the message of descriptor d; null when
// they do not decode (or the length is negative).
template <typename T>
NvrPb<T> nvr_unpack(const ProtobufCMessageDescriptor &d, const uint8_t *body, int body_len) {
  if (body_len < 0 || (body == nullptr && body_len > 0)) return nullptr;
  ProtobufCMessage *m = protobuf_c_message_unpack(&d, nullptr, static_cast<size_t>(body_len), body);
  return NvrPb<T>(reinterpret_cast<T *>(m));
}

// Builds the message into one queue element and queues it. 0, or -1 when it
// is over size (logged by the build) or the queue is full.
int nvr_push_msg(int32_t code, const ProtobufCMessage *msg);
// The connection status through the transport table (slot 5).
int nvr_connect_status();
