#pragma once
// What the operations table's tests share: a session to call the slots with,
// and a call of a text slot with a C string.
#include <cstring>
#include <string>

#include "tlib_ops.h"

namespace factory_ops_test {

// The slots only look at whether a session is there.
inline TlibSession *session() {
  alignas(void *) static char storage[64];
  return reinterpret_cast<TlibSession *>(storage);
}

inline const TlibOps &ops() { return *g_pSetupCallBack; }

// Calls a slot that takes a value and its length with text.
inline int call(int (*slot)(TlibSession *, const char *, int), const std::string &text) {
  return slot(session(), text.data(), static_cast<int>(text.size()));
}

}  // namespace factory_ops_test
