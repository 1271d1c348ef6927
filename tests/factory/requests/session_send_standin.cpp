// The command server's whole-message send, as these tests need it without
// the server: one write of the message to the session's socket.
#include <sys/socket.h>

#include "tlib_session.h"

int facture_Tlib_SessionSend(TlibSession *session, const char *data, int len) {
  if (session == nullptr || session->sock < 0) return 0;
  int sent = 0;
  while (sent < len) {
    const ssize_t n = send(session->sock, data + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
    if (n <= 0) return 0;
    sent += static_cast<int>(n);
  }
  return 1;
}
