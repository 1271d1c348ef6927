#pragma once
// What the operations table's tests share: a session to call the slots with,
// and a call of a text slot with a C string.
#include <cstring>
#include <string>

#include "facture_ops.h"

namespace factory_ops_test {

// A session as the command server gives it (the slots only look at whether
// one is there).
inline TlibSession *session() {
  static TlibSession s{0, g_pSetupCallBack};
  return &s;
}

inline const TlibOps &ops() { return *g_pSetupCallBack; }

// Calls a slot that takes a value and its length with text.
inline int call(int (*slot)(TlibSession *, const char *, int), const std::string &text) {
  return slot(session(), text.data(), static_cast<int>(text.size()));
}

}  // namespace factory_ops_test
