/*
 * Cuts the text before the first dot out of an upload's file name and grades it by length and
 * characters, so "1_0-2.bin" gives "1_0-2" and good.
 */
#include "upgrade_version.h"

#include <cstring>

namespace {

constexpr size_t kNameField = 128;

bool version_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
}

}  // namespace

upgrade_version_kind upgrade_version_of(const char *file_name, std::string *version) {
  version->clear();
  // The name is taken to 127 characters, as the completion does.
  const size_t len = strnlen(file_name, kNameField - 1);
  const void *dot = std::memchr(file_name, '.', len);
  // A name with no dot, or with a leading one, leaves the cleared version empty.
  if (dot == nullptr || dot == file_name) return upgrade_version_kind::none;
  version->assign(file_name, static_cast<size_t>(static_cast<const char *>(dot) - file_name));
  if (version->size() > UPGRADE_VERSION_MAX) return upgrade_version_kind::bad;
  for (char c : *version) {
    if (!version_char(c)) return upgrade_version_kind::bad;
  }
  return upgrade_version_kind::good;
}
