#pragma once
// Fixed-size text fields of the factory service's records: zero-filled, cut
// to the field less one byte, always terminated.
#include <cstddef>
#include <cstring>

namespace factory {

inline void text_put(char *field, size_t size, const char *text) {
  std::memset(field, 0, size);
  if (text != nullptr) std::memcpy(field, text, strnlen(text, size - 1));
}

template <size_t N>
void text_put(char (&field)[N], const char *text) {
  text_put(field, N, text);
}

}  // namespace factory
