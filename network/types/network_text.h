#pragma once
// Bounded copies into the fixed text arrays of the network records: the
// destination is cleared and always ends NUL-terminated, whatever the source.
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace network {

// Copies a source array that may lack its NUL (a caller's record), cut to
// N - 1 characters.
template <size_t N, size_t M>
void text_set(char (&dst)[N], const char (&src)[M]) {
  std::memset(dst, 0, N);
  const size_t len = strnlen(src, M);
  std::memcpy(dst, src, len < N - 1 ? len : N - 1);
}

// Copies a NUL-terminated text (NULL: empty), cut to N - 1 characters.
template <size_t N, typename P>
  requires std::is_pointer_v<std::remove_reference_t<P>> || std::is_null_pointer_v<std::remove_reference_t<P>>
void text_set(char (&dst)[N], P &&src) {
  std::memset(dst, 0, N);
  const char *s = src;
  if (s == nullptr) return;
  const size_t len = strnlen(s, N - 1);
  std::memcpy(dst, s, len);
}

// The length of a text in an array that may lack its NUL.
template <size_t M>
size_t text_len(const char (&src)[M]) {
  return strnlen(src, M);
}

}  // namespace network
