#pragma once
// The factory protocol's messages: a 14-byte ASCII head followed by a body of
// name/value items.
//
//   head:  "0100" | command, 4 decimal digits | body length, 6 lower-case hex digits
//   item:  name length, 2 hex digits | value length, 6 hex digits | name | value
//
// A message is always built in place in a buffer the caller provides; none of
// these functions allocate. Lengths are counted in bytes; nothing is terminated
// on the wire.
#include <cstddef>
#include <cstdint>

// The head as it sits at the start of every message.
struct ProtoHead {
  char version[4];  // always "0100"
  char command[4];  // zero-padded decimal
  char length[6];   // body bytes, zero-padded lower-case hex
};
static_assert(sizeof(ProtoHead) == 14);
static_assert(offsetof(ProtoHead, command) == 4);
static_assert(offsetof(ProtoHead, length) == 8);

// The fixed part of one item; name and value follow it directly.
struct ProtoItem {
  char name_len[2];   // hex, at most 0xff
  char value_len[6];  // hex, at most 0xffffff
};
static_assert(sizeof(ProtoItem) == 8);

inline constexpr int PROTO_HEAD_LEN = 14;
inline constexpr int PROTO_ITEM_HEAD_LEN = 8;
inline constexpr int PROTO_NAME_MAX = 255;
inline constexpr int PROTO_VALUE_MAX = 0xFFFFFF;

// A message being built or read. data is owned by whoever supplied it.
struct ProtoMsg {
  char *data;
  int len;   // bytes used (14 once the head is written)
  int size;  // capacity of data
};

// Command numbers of the head.
enum : int {
  PROTOCOL_REGIST = 1,
  PROTOCOL_REPLYREGIST = 2,
  PROTOCOL_UPDATETIME = 3,
  PROTOCOL_REPLYTIME = 4,
  PROTOCOL_HEARTBEAT = 5,
  PROTOCOL_ASKSDP = 6,
  PROTOCOL_REPLYASKSDP = 7,
  PROTOCOL_ASKDATA = 8,
  PROTOCOL_REPLYASKDATA = 9,
  PROTOCOL_TRANSFER = 10,
  PROTOCOL_REPLYTRANSFER = 11,
  PROTOCOL_LOGIN = 2001,
  PROTOCOL_REPLYLOGIN = 2002,
};

// Placed at the start of the "Data" value of a media message (command 9); the
// frame's bytes follow it. Every word is big-endian on the wire.
struct FactureFrameHead {
  uint32_t kind;      // video: 1 key frame, 2 other; audio: 50
  uint32_t media;     // 1 video, 2 audio
  uint32_t length;    // the frame's length
  uint32_t rate;      // frame rate (audio: the encoder's rate word)
  uint32_t pts_ms;    // time stamp in ms, low 32 bits
  uint32_t codec;     // video 12 H.264 / 13 other; audio 52, 51, 54, 53 or 0
  uint32_t extra;     // video: the frame information's stream byte, widened; audio 0
};
static_assert(sizeof(FactureFrameHead) == 28);

// Writes the head of command (zero-padded to four digits) with a body length
// of 0 after clearing all size bytes of the buffer. 14; 0 for a command that is
// not four digits (message untouched) or a null buffer (len set to 0).
int PROTO_MakeDataHead(ProtoMsg *msg, int command);
// Appends one item; a null value reserves value_len bytes to be filled later.
// The new len, or -1 (message unchanged) without a head, for a null name or
// buffer, a name of 256 characters or more, value_len outside 0..0xffffff, or
// an item that would end beyond size.
int PROTO_AddOneItem(ProtoMsg *msg, const char *name, const char *value, int value_len);
// Appends value as decimal text.
int PROTO_AddIntItem(ProtoMsg *msg, const char *name, int value);
// Writes body_len into the head's length field. body_len.
int PROTO_SetDataPackLen(char *message, int body_len);
// Writes value as lower-case hex, zero-padded to width digits, terminated.
void PROTO_HexFormat(char *out, int value, int width);
// Frees a handle's malloc'd buffer; len and size become 0.
void PROTO_FreeMsg(ProtoMsg *msg);

// The head's body length; when the field is not all hex digits, logs and
// returns what its leading hex digits give.
int PROTO_GetPackDataLen(const char *head);
// A field of width hex digits as a number; -1 when any character of it is not
// a hex digit.
int PROTO_ParseHex(const char *p, int width);
// The head's command number (its leading decimal digits).
int PROTO_GetCommand(const char *head);
// Finds the first item whose name equals the first N characters of name (N
// being the stored name's length). 1 with *value_out pointing at the value
// bytes inside message (not terminated) and *value_len_out their count; 0
// when none matches, the head's length is not hex, or an item would reach
// past the body. message must hold the whole body its head announces.
int PROTO_GetValueByName(const char *message, const char *name, const char **value_out, int *value_len_out);

// The fixed messages the camera builds.
int PROTO_MakeRegistMsg(ProtoMsg *msg, const char *serial, const char *name);
int PROTO_MakeUpdateTimeMsg(ProtoMsg *msg);
int PROTO_MakeReplyTimeMsg(ProtoMsg *msg);
int PROTO_MakeHeartBeatMsg(ProtoMsg *msg);
int PROTO_MakeSdpMsg(ProtoMsg *msg, const char *sdp);
// Command 9 with "Ret" "1", "Type" = type and a "Data" value of data_len bytes
// (reserved when data is null). Ends the process (status 1) when an item does
// not fit: the caller sizes the buffer first.
int PROTO_MakeAVDataMsg(ProtoMsg *msg, const char *data, const char *type, int data_len);

// Fills head for a frame; the words are stored big-endian.
void PROTO_FillFrameHead(FactureFrameHead *head, bool audio, int32_t payload_type, int32_t is_key,
                         uint32_t length, uint32_t rate, uint64_t pts_ms, uint8_t stream_byte);
