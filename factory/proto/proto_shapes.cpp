/*
 * Assembles the camera's fixed messages from a head and named items, and fills the binary head
 * that precedes a media frame. The message builders start with the head and append in a fixed
 * order, stopping at the first failure. Except for the media message, a failed head gives 0 and a
 * failed item gives -1, while success gives the total length.
 */
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "proto_msg.h"
#include "utils_log.h"

namespace {

// A null text still adds the item, with a value length of 0.
int add_text(ProtoMsg *msg, const char *name, const char *text) {
  return PROTO_AddOneItem(msg, name, text, text != nullptr ? int(std::strlen(text)) : 0);
}

}  // namespace

int PROTO_MakeRegistMsg(ProtoMsg *msg, const char *serial, const char *name) {
  if (PROTO_MakeDataHead(msg, PROTOCOL_REGIST) != PROTO_HEAD_LEN) return 0;
  if (add_text(msg, "DeviceSerial", serial) < 0) return -1;
  return add_text(msg, "DeviceName", name);
}

int PROTO_MakeUpdateTimeMsg(ProtoMsg *msg) { return PROTO_MakeDataHead(msg, PROTOCOL_UPDATETIME); }

int PROTO_MakeReplyTimeMsg(ProtoMsg *msg) {
  if (PROTO_MakeDataHead(msg, PROTOCOL_REPLYTIME) != PROTO_HEAD_LEN) return 0;
  return add_text(msg, "Ret", "1");
}

int PROTO_MakeHeartBeatMsg(ProtoMsg *msg) { return PROTO_MakeDataHead(msg, PROTOCOL_HEARTBEAT); }

int PROTO_MakeSdpMsg(ProtoMsg *msg, const char *sdp) {
  if (PROTO_MakeDataHead(msg, PROTOCOL_REPLYASKSDP) != PROTO_HEAD_LEN) return 0;
  if (add_text(msg, "Ret", "1") < 0) return -1;
  int len = add_text(msg, "Data", sdp);
  // The precision bounds the print, since the message carries no terminator. It covers the head
  // and both items.
  if (len > 0) LOG_E("SDP = %.*s\n", len, msg->data);
  return len;
}

int PROTO_MakeAVDataMsg(ProtoMsg *msg, const char *data, const char *type, int data_len) {
  // The first failing step skips the rest. With null data the "Data" item is still added, and its
  // bytes are left for the caller to fill.
  if (PROTO_MakeDataHead(msg, PROTOCOL_REPLYASKDATA) != PROTO_HEAD_LEN || add_text(msg, "Ret", "1") < 0 ||
      add_text(msg, "Type", type) < 0 || PROTO_AddOneItem(msg, "Data", data, data_len) < 0) {
    LOG_E("error\n");
    std::exit(1);
  }
  return msg->len;
}

void PROTO_FillFrameHead(FactureFrameHead *head, bool audio, int32_t payload_type, int32_t is_key,
                         uint32_t length, uint32_t rate, uint64_t pts_ms, uint8_t stream_byte) {
  uint32_t codec = 0;
  if (!audio) {
    codec = payload_type == 96 ? 12 : 13;
  } else {
    switch (payload_type) {
      case 19: codec = 52; break;
      case 37: codec = 51; break;
      case 23: codec = 54; break;
      case 20: codec = 53; break;
      default: codec = 0; break;
    }
  }
  head->kind = htonl(audio ? 50u : (is_key != 0 ? 1u : 2u));
  head->media = htonl(audio ? 2u : 1u);
  head->length = htonl(length);
  head->rate = htonl(rate);
  // Keeps the low 32 bits, so the stamp wraps after about 49.7 days.
  head->pts_ms = htonl(uint32_t(pts_ms));
  head->codec = htonl(codec);
  // The byte is widened as signed: 0x7f stays 0x7f, but 0xff becomes 0xffffffff.
  head->extra = htonl(audio ? 0u : uint32_t(int32_t(int8_t(stream_byte))));
}
