/*
 * Builds requests with the PROTO_ writers but takes messages apart by hand from their length
 * fields, so a test sees the names, values and order of a reply independently of the message
 * code's readers.
 */
#include "reply_items.h"

#include <cstdlib>
#include <string>

namespace factory_test {

namespace {
int hex(const char *p, int digits) { return static_cast<int>(std::strtol(std::string(p, static_cast<size_t>(digits)).c_str(), nullptr, 16)); }
}  // namespace

std::string transfer_request(int sub_command, const Items &items) {
  std::vector<char> buf(0x20000);
  ProtoMsg msg{buf.data(), 0, static_cast<int>(buf.size())};
  PROTO_MakeDataHead(&msg, PROTOCOL_TRANSFER);
  PROTO_AddIntItem(&msg, "Command_Param", sub_command);
  for (const auto &[name, value] : items) PROTO_AddOneItem(&msg, name.c_str(), value.data(), static_cast<int>(value.size()));
  return std::string(buf.data(), static_cast<size_t>(msg.len));
}

Items items_of(const char *message, int len) {
  Items items;
  if (len < PROTO_HEAD_LEN) return items;
  const int body = hex(message + 8, 6);
  int at = PROTO_HEAD_LEN;
  // The smaller of the two ends counts, so a body length larger than the data given does not lead
  // past len.
  const int end = std::min(len, PROTO_HEAD_LEN + body);
  while (at + PROTO_ITEM_HEAD_LEN <= end) {
    // An item is two hex digits of name length, six of value length, then the name and the value:
    // the head 04000003 gives n = 4 and v = 3, and at moves on by 8 + 4 + 3 = 15.
    const int n = hex(message + at, 2);
    const int v = hex(message + at + 2, 6);
    if (at + PROTO_ITEM_HEAD_LEN + n + v > end) break;
    items.emplace_back(std::string(message + at + 8, static_cast<size_t>(n)),
                       std::string(message + at + 8 + n, static_cast<size_t>(v)));
    at += PROTO_ITEM_HEAD_LEN + n + v;
  }
  return items;
}

int command_of(const char *message) { return std::atoi(std::string(message + 4, 4).c_str()); }

std::vector<std::string> names_of(const Items &items) {
  std::vector<std::string> names;
  for (const auto &item : items) names.push_back(item.first);
  return names;
}

std::string value_of(const Items &items, const std::string &name) {
  for (const auto &item : items)
    if (item.first == name) return item.second;
  return "(none)";
}

}  // namespace factory_test
