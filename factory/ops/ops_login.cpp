// Slot 0: the factory tool's login check, and the login password setting.
#include <cstring>
#include <mutex>
#include <string>

#include "ops_writer.h"
#include "facture_ops.h"

namespace {

std::mutex g_password_mu;
// The password the production line's tools log in with.
std::string g_password = "kovrin584";

}  // namespace

int facture_login_password_set(const char *password) {
  if (password == nullptr) return -1;
  const size_t n = std::strlen(password);
  if (n == 0 || n > FACTURE_LOGIN_PASSWORD_MAX) return -1;
  std::lock_guard<std::mutex> lock(g_password_mu);
  g_password.assign(password, n);
  return 0;
}

int facture_LoginCheck(TlibSession *, void *, const char *password, int length) {
  factory_ops::writer_mutex();  // created before any writer can run
  if (password == nullptr || length < 0) return 0;
  std::lock_guard<std::mutex> lock(g_password_mu);
  if (static_cast<size_t>(length) != g_password.size()) return 0;
  return std::memcmp(password, g_password.data(), g_password.size()) == 0 ? 1 : 0;
}
