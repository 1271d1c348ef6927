/*
 * Converts messages to wire text and back, keeping no state. A message is a 14-byte head followed
 * by items, each with an 8-byte head giving the lengths of its name and value in hex. encode
 * builds the body first because the head carries its length. decode checks the lengths against the
 * bytes present and returns nothing on a mismatch, never a partial message.
 */
#include "factory_message.h"

#include <cstdio>

namespace camd::factory {

namespace {

// Takes both letter cases. Callers pass at most six digits, so the result stays within 16777215
// and fits an int.
std::optional<int> hex(std::string_view s) {
  int v = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + d;
  }
  return v;
}

// The width is a minimum, not a cut: a name must stay within 255 bytes for its length to fit two
// digits.
std::string hex_text(unsigned v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", width, v);
  return buf;
}

}  // namespace

// With duplicate names the first wins. The pointer is good only until items changes.
const std::string *FactoryMessage::find(std::string_view name) const {
  for (const FactoryItem &i : items) {
    if (i.name == name) return &i.value;
  }
  return nullptr;
}

std::string FactoryMessage::get(std::string_view name) const {
  const std::string *v = find(name);
  return v != nullptr ? *v : std::string();
}

FactoryMessage &FactoryMessage::add(std::string name, std::string value) {
  items.push_back({std::move(name), std::move(value)});
  return *this;
}

std::string encode_head(int command, int body_len) {
  char buf[32];
  // Command 10 with a 20-byte body gives "01000010000014".
  std::snprintf(buf, sizeof buf, "0100%04d%06x", command, unsigned(body_len));
  return buf;
}

std::string encode_item(std::string_view name, std::string_view value) {
  // "Ret" with value "1" becomes "03000001Ret1".
  std::string out = hex_text(unsigned(name.size()), 2) + hex_text(unsigned(value.size()), 6);
  out.append(name);
  out.append(value);
  return out;
}

std::string encode(const FactoryMessage &m) {
  std::string body;
  for (const FactoryItem &i : m.items) body += encode_item(i.name, i.value);
  return encode_head(m.command, int(body.size())) + body;
}

std::optional<int> head_body_len(std::string_view head) {
  if (head.size() < size_t(kHeadBytes)) return std::nullopt;
  return hex(head.substr(8, 6));
}

std::optional<FactoryMessage> decode(std::string_view bytes) {
  std::optional<int> body_len = head_body_len(bytes);
  if (!body_len || bytes.size() != size_t(kHeadBytes + *body_len)) return std::nullopt;
  FactoryMessage m;
  for (char c : bytes.substr(4, 4)) {
    if (c < '0' || c > '9') return std::nullopt;
    m.command = m.command * 10 + (c - '0');
  }
  size_t at = kHeadBytes;
  while (at < bytes.size()) {
    if (at + kItemHeadBytes > bytes.size()) return std::nullopt;
    std::optional<int> n = hex(bytes.substr(at, 2));
    std::optional<int> v = hex(bytes.substr(at + 2, 6));
    // Checked before the substr calls, so a length running past the end refuses the message
    // instead of yielding a shortened value.
    if (!n || !v || at + kItemHeadBytes + size_t(*n) + size_t(*v) > bytes.size()) return std::nullopt;
    m.items.push_back({std::string(bytes.substr(at + kItemHeadBytes, size_t(*n))),
                       std::string(bytes.substr(at + kItemHeadBytes + size_t(*n), size_t(*v)))});
    at += kItemHeadBytes + size_t(*n) + size_t(*v);
  }
  return m;
}

}  // namespace camd::factory
