#pragma once
// Enum fields of a decoded message as the integers the wire carried.
//
// The decoder stores whatever number the sender put in an enum field, also
// one that names no value of the enum (a negative one among them), in a
// field of the enum's type. Loading such a field as the enum is undefined;
// the handlers read it through here and check the number themselves.
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename E>
int32_t msg_enum_value(const E &field) {
  static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(int32_t), "an enum field of a decoded message");
  int32_t v;
  std::memcpy(&v, &field, sizeof v);
  return v;
}
