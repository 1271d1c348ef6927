/*
 * Writes factory messages piece by piece into the caller's buffer. The head has to come first,
 * because it clears the buffer and sets the length that appending starts from. Each appended item
 * then moves the end forward and rewrites the head's body length, so the message is complete after
 * every successful append.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "proto_msg.h"
#include "utils_log.h"

// The format is itself built first: width 6 gives "%06x", which turns 300 into "00012c". out needs
// width + 1 bytes.
void PROTO_HexFormat(char *out, int value, int width) {
  char format[16];
  std::snprintf(format, sizeof format, "%%0%dx", width);
  // width is the caller's field width; the digits never exceed it for the
  // values the fields are checked against.
  std::snprintf(out, size_t(width) + 1, format, unsigned(value));
}

int PROTO_SetDataPackLen(char *message, int body_len) {
  char digits[8];
  // Formatted aside because the terminator would otherwise land on the first body byte, at offset
  // 14.
  PROTO_HexFormat(digits, body_len, 6);
  std::memcpy(message + 8, digits, 6);
  return body_len;
}

int PROTO_MakeDataHead(ProtoMsg *msg, int command) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", command);
  // Command 10000 gives five characters and is refused before the buffer is touched.
  if (std::strlen(digits) != 4) {
    LOG_E("acCmd length not right \n ");
    return 0;
  }
  if (msg->data == nullptr) {
    msg->len = 0;
    LOG_E("malloc fail\n");
    return 0;
  }
  std::memset(msg->data, 0, size_t(msg->size));
  std::memcpy(msg->data, "0100", 4);
  std::memcpy(msg->data + 4, digits, 4);
  std::memcpy(msg->data + 8, "000000", 6);
  msg->len = PROTO_HEAD_LEN;
  return PROTO_HEAD_LEN;
}

int PROTO_AddOneItem(ProtoMsg *msg, const char *name, const char *value, int value_len) {
  if (msg->len < 6) {
    LOG_E("not have head\n");
    return -1;
  }
  if (name == nullptr) {
    LOG_E("name is not right!\n");
    return -1;
  }
  if (msg->data == nullptr) {
    LOG_E("malloc fail\n");
    return -1;
  }
  size_t name_len = std::strlen(name);
  if (name_len > size_t(PROTO_NAME_MAX) || value_len < 0 || value_len > PROTO_VALUE_MAX) return -1;
  // Summed in 64 bits so that the check against size cannot overflow.
  long long end = (long long)msg->len + PROTO_ITEM_HEAD_LEN + (long long)name_len + value_len;
  if (end > msg->size) return -1;

  char *p = msg->data + msg->len;
  char digits[8];
  PROTO_HexFormat(digits, int(name_len), 2);
  std::memcpy(p, digits, 2);
  PROTO_HexFormat(digits, value_len, 6);
  std::memcpy(p + 2, digits, 6);
  std::memcpy(p + PROTO_ITEM_HEAD_LEN, name, name_len);
  if (value != nullptr && value_len > 0) std::memcpy(p + PROTO_ITEM_HEAD_LEN + name_len, value, size_t(value_len));
  msg->len = int(end);
  // After a bare head, "Ret" with "1" ends at 14 + 8 + 3 + 1 = 26, so the length field becomes
  // "00000c".
  PROTO_SetDataPackLen(msg->data, msg->len - PROTO_HEAD_LEN);
  return msg->len;
}

int PROTO_AddIntItem(ProtoMsg *msg, const char *name, int value) {
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d", value);
  return PROTO_AddOneItem(msg, name, text, n);
}

// Clearing the pointer makes a second call on the same message harmless.
void PROTO_FreeMsg(ProtoMsg *msg) {
  if (msg == nullptr) return;
  std::free(msg->data);
  msg->data = nullptr;
  msg->len = 0;
  msg->size = 0;
}
