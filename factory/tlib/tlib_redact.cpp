// Message texts for the log: secrets never reach it.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "log_text.h"
#include "proto_msg.h"
#include "tlib_internal.h"

namespace {

// Items whose values are never logged: the login password, the station Wi-Fi
// setting ("ssid@passphrase") and the access point settings.
constexpr const char *kSecretItems[] = {"Password", "WifiListInfo", "ApInfo"};
// Longer messages are cut in the log.
constexpr size_t kMaxText = 4096;

// A lookup of a secret's name would find this item (stored names match by
// their own length, so a short or empty name stands for the secret too).
bool secret(const char *name, int len) {
  for (const char *s : kSecretItems) {
    if (size_t(len) <= std::strlen(s) && std::strncmp(name, s, size_t(len)) == 0) return true;
  }
  return false;
}

// Values may be binary: they are cleaned as the logger cleans every line, here
// already because a zero byte would end the text handed to it.
void append_clean(std::string &out, const char *p, int n) {
  if (out.size() >= kMaxText) return;
  camd::log::clean_append(out, std::string_view(p, std::min(static_cast<size_t>(n), kMaxText)));
}

}  // namespace

std::string tlib_redacted(const char *message, int len) {
  std::string out;
  if (message == nullptr || len < PROTO_HEAD_LEN) return out;
  append_clean(out, message, PROTO_HEAD_LEN);
  int at = PROTO_HEAD_LEN;
  while (at < len && out.size() < kMaxText) {
    const char *item = message + at;
    int name_len = at + PROTO_ITEM_HEAD_LEN <= len ? PROTO_ParseHex(item, 2) : -1;
    int value_len = name_len >= 0 ? PROTO_ParseHex(item + 2, 6) : -1;
    if (value_len < 0 || (long long)at + PROTO_ITEM_HEAD_LEN + name_len + value_len > len) {
      // Not an item any more: the rest cannot be told apart from a value.
      out += "[...]";
      break;
    }
    append_clean(out, item, PROTO_ITEM_HEAD_LEN + name_len);
    if (secret(item + PROTO_ITEM_HEAD_LEN, name_len)) {
      out += "***";
    } else {
      append_clean(out, item + PROTO_ITEM_HEAD_LEN + name_len, value_len);
    }
    at += PROTO_ITEM_HEAD_LEN + name_len + value_len;
  }
  if (out.size() >= kMaxText) {
    out.resize(kMaxText);
    out += "[...]";
  }
  return out;
}
