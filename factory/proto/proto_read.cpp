#include <cctype>
#include <cstring>

#include "proto_msg.h"
#include "utils_log.h"

namespace {

// Reads a hex field of width characters. Sets *all_hex to whether every one
// of them was a hex digit; the value is what the leading digits give.
int hex_field(const char *p, int width, bool *all_hex) {
  int value = 0;
  int i = 0;
  for (; i < width && std::isxdigit(static_cast<unsigned char>(p[i])); ++i) {
    char c = p[i];
    int digit = c <= '9' ? c - '0' : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    value = value * 16 + digit;
  }
  *all_hex = i == width;
  return value;
}

// The field as text, for the log line.
struct FieldText {
  char text[8];
  FieldText(const char *p, int width) {
    std::memcpy(text, p, size_t(width));
    text[width] = 0;
  }
};

}  // namespace

int PROTO_ParseHex(const char *p, int width) {
  bool all_hex = false;
  int value = hex_field(p, width, &all_hex);
  return all_hex ? value : -1;
}

int PROTO_GetPackDataLen(const char *head) {
  bool all_hex = false;
  int len = hex_field(head + 8, 6, &all_hex);
  if (!all_hex) LOG_E("error\n");
  return len;
}

int PROTO_GetCommand(const char *head) {
  int command = 0;
  for (int i = 4; i < 8 && std::isdigit(static_cast<unsigned char>(head[i])); ++i) command = command * 10 + (head[i] - '0');
  return command;
}

int PROTO_GetValueByName(const char *message, const char *name, const char **value_out, int *value_len_out) {
  if (value_out != nullptr) *value_out = nullptr;
  if (value_len_out != nullptr) *value_len_out = 0;
  if (message == nullptr || name == nullptr) return 0;
  bool all_hex = false;
  int body_len = hex_field(message + 8, 6, &all_hex);
  if (!all_hex) {
    LOG_E("error\n");
    return 0;
  }
  const char *body = message + PROTO_HEAD_LEN;
  long long walked = 0;
  while (walked < body_len) {
    // The item's own head must lie inside the body before it is read.
    if (walked + PROTO_ITEM_HEAD_LEN > body_len) return 0;
    const char *item = body + walked;
    int name_len = hex_field(item, 2, &all_hex);
    if (!all_hex) LOG_E("error acNameLen = %s , strtolptr = %s\n", FieldText(item, 2).text, FieldText(item, 2).text);
    int value_len = hex_field(item + 2, 6, &all_hex);
    if (!all_hex) LOG_E("error acValueLen = %s ,strtolptr = %s\n", FieldText(item + 2, 6).text, FieldText(item + 2, 6).text);
    long long end = walked + PROTO_ITEM_HEAD_LEN + name_len + value_len;
    if (end > body_len) return 0;
    const char *stored = item + PROTO_ITEM_HEAD_LEN;
    if (std::strncmp(stored, name, size_t(name_len)) == 0) {
      if (value_out != nullptr) *value_out = stored + name_len;
      if (value_len_out != nullptr) *value_len_out = value_len;
      return 1;
    }
    walked = end;
  }
  return 0;
}
