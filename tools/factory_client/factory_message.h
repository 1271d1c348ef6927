#pragma once
// The factory protocol's messages as the tool sees them: a command number and
// an ordered list of name/value items. Encoding and decoding are the tool's
// own, so that a fault of the camera's message code shows up against it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace camd::factory {

struct FactoryItem {
  std::string name;
  std::string value;  // any bytes
};

struct FactoryMessage {
  int command = 0;
  std::vector<FactoryItem> items;

  // The first item whose name is exactly name.
  const std::string *find(std::string_view name) const;
  // find(name) or "" when absent.
  std::string get(std::string_view name) const;
  FactoryMessage &add(std::string name, std::string value);
};

inline constexpr int kHeadBytes = 14;
inline constexpr int kItemHeadBytes = 8;

// The wire bytes of a message.
std::string encode(const FactoryMessage &m);
// A head: "0100", four decimal digits, six hex digits of body length.
std::string encode_head(int command, int body_len);
// One item's bytes.
std::string encode_item(std::string_view name, std::string_view value);

// The body length of a head; nothing when the head is not well formed.
std::optional<int> head_body_len(std::string_view head);
// A whole message (head and body); nothing when it is not well formed.
std::optional<FactoryMessage> decode(std::string_view bytes);

// Sub-commands and commands the tool uses by name.
inline constexpr int kCmdAskData = 8;
inline constexpr int kCmdMedia = 9;
inline constexpr int kCmdTransfer = 10;
inline constexpr int kCmdReplyTransfer = 11;
inline constexpr int kCmdLogin = 2001;
inline constexpr int kCmdReplyLogin = 2002;
inline constexpr const char *kAlarmParam = "5027";

}  // namespace camd::factory
