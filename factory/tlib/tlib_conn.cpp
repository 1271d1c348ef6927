// One tool connection: reads whole messages, hands them to the data handler,
// sends the alarm notices queued for it, and frees its slot when the tool
// goes, stalls, does not log in in time or the server stops.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "api_thr.h"
#include "facture_requests.h"
#include "socket_wrap.h"
#include "tlib_internal.h"
#include "tlib_server.h"
#include "utils_log.h"

namespace {

constexpr int kSocketBuffer = 65536;
constexpr int kSelectUs = 20000;
constexpr int kPollStepMs = 20;
constexpr useconds_t kMessagePauseUs = 300000;

// The alarm notices waiting for each slot.
struct PushQueue {
  std::mutex lock;
  std::deque<std::string> messages;
};
PushQueue g_push[FACTURE_TLIB_CLIENTS];

using Clock = std::chrono::steady_clock;

enum class Read { kDone, kClosed, kStalled, kLate, kStopped };

// Reads exactly size bytes. The tool has FACTURE_TLIB_STALL_MS for all of
// them, and a connection that has not logged in no time beyond login_by;
// *got tells how many came.
Read recv_exact(API_THR *t, int sock, char *buf, int size, int *got, Clock::time_point login_by) {
  *got = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(FACTURE_TLIB_STALL_MS);
  while (*got < size) {
    if (API_THR_Triger(t) != 1) return Read::kStopped;
    const auto now = Clock::now();
    if (now >= deadline) return Read::kStalled;
    if (now >= login_by) return Read::kLate;
    pollfd p{sock, POLLIN, 0};
    int rc = poll(&p, 1, kPollStepMs);
    if (rc < 0 && errno != EINTR) return Read::kClosed;
    if (rc <= 0) continue;
    ssize_t n = recv(sock, buf + *got, size_t(size - *got), MSG_DONTWAIT);
    if (n == 0) return Read::kClosed;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return Read::kClosed;
    }
    *got += int(n);
  }
  return Read::kDone;
}

// Throws away everything the tool has sent so far. false when the tool has
// closed the connection meanwhile.
bool discard_pending(int sock) {
  char sink[4096];
  for (;;) {
    ssize_t n = recv(sock, sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

// When a connection that has not logged in is closed.
Clock::time_point login_deadline(const TlibConn *conn, Clock::time_point accepted) {
  return conn->logged_in != 0 ? Clock::time_point::max() : accepted + std::chrono::milliseconds(FACTURE_TLIB_LOGIN_MS);
}

void log_no_login() { LOG_W("no login within %d s, connection closed", FACTURE_TLIB_LOGIN_MS / 1000); }

// One message. false when the connection is to end.
bool serve_message(API_THR *t, TlibConn *conn, std::vector<char> &buf, Clock::time_point accepted) {
  std::memset(buf.data(), 0, buf.size());
  int got = 0;
  Read r = recv_exact(t, conn->sock, buf.data(), PROTO_HEAD_LEN, &got, login_deadline(conn, accepted));
  if (r != Read::kDone) {
    if (r == Read::kStalled) LOG_D("error!nRecvSize = %d\n", got);
    if (r == Read::kLate) log_no_login();
    return false;
  }
  int body_len = PROTO_GetPackDataLen(buf.data());
  if (body_len < 1 || body_len > FACTURE_TLIB_MAX_BODY || PROTO_ParseHex(buf.data() + 8, 6) < 0) {
    LOG_D("PROTO_GetPackDataLen error\n");
    // Whatever else the tool has sent belongs to the refused message: it goes
    // as a whole, so that garbage cannot hold the slot pass after pass.
    return discard_pending(conn->sock);
  }
  r = recv_exact(t, conn->sock, buf.data() + PROTO_HEAD_LEN, body_len, &got, login_deadline(conn, accepted));
  if (r != Read::kDone) {
    if (r == Read::kStalled) LOG_E("error!nRecvBuffSize = %d\n", got);
    if (r == Read::kLate) log_no_login();
    return false;
  }
  g_stTlibInfo.handler(conn, buf.data(), body_len);
  return true;
}

void release_slot(TlibConn *conn) {
  tlib_media_release(conn);
  facture_request_session_closed(&conn->session);
  tlib_current_clear(conn);
  tlib_push_drop(conn);
  pthread_mutex_lock(&conn->send_lock);
  int sock = conn->sock;
  conn->session.sock = 0;
  conn->logged_in = 0;
  pthread_mutex_unlock(&conn->send_lock);
  if (sock > 0) Socket_Close(sock);
  // Last: the listener may hand the slot to the next tool from here on.
  tlib_slot_free(conn);
}

}  // namespace

int facture_Tlib_SessionSend(TlibSession *session, const char *data, int len) {
  TlibConn *conn = facture_Tlib_ConnOf(session);
  if (conn == nullptr || data == nullptr || len <= 0) return 0;
  pthread_mutex_lock(&conn->send_lock);
  int sock = session->sock;
  int ok = sock > 0 ? Socket_Sendn(sock, data, len) : 0;
  // A message that went out in part has broken the stream: the connection
  // ends (its thread sees the shutdown).
  if (ok == 0 && sock > 0) shutdown(sock, SHUT_RDWR);
  pthread_mutex_unlock(&conn->send_lock);
  return ok;
}

bool tlib_push_queue(TlibConn *conn, std::string message) {
  PushQueue &q = g_push[tlib_slot_of(conn)];
  std::lock_guard<std::mutex> lock(q.lock);
  if (q.messages.size() >= FACTURE_TLIB_PUSH_QUEUE) return false;
  q.messages.push_back(std::move(message));
  return true;
}

void tlib_push_flush(TlibConn *conn) {
  PushQueue &q = g_push[tlib_slot_of(conn)];
  for (;;) {
    std::string message;
    {
      std::lock_guard<std::mutex> lock(q.lock);
      if (q.messages.empty()) return;
      message = std::move(q.messages.front());
      q.messages.pop_front();
    }
    if (facture_Tlib_SessionSend(&conn->session, message.data(), int(message.size())) == 1) {
      LOG_D("tlib alarm send success");
    } else {
      LOG_E("facture_Socket_Sendn error ");
      return;
    }
  }
}

void tlib_push_drop(TlibConn *conn) {
  PushQueue &q = g_push[tlib_slot_of(conn)];
  std::lock_guard<std::mutex> lock(q.lock);
  q.messages.clear();
}

void *facture_ConnectLoop(void *arg) {
  auto *t = static_cast<API_THR *>(arg);
  auto *conn = static_cast<TlibConn *>(API_THR_GetUserCtx(t));
  int size = kSocketBuffer;
  bool ok = Socket_Setopt(conn->sock, SOCKET_OPT_RCVBUF, &size, sizeof size) == 1 &&
            Socket_Setopt(conn->sock, SOCKET_OPT_SNDBUF, &size, sizeof size) == 1;
  // A tool that takes nothing for this long loses its connection rather than
  // holding the threads that write to it.
  timeval send_limit{FACTURE_TLIB_STALL_MS / 1000, (FACTURE_TLIB_STALL_MS % 1000) * 1000};
  if (ok) ok = Socket_Setopt(conn->sock, SOCKET_OPT_SNDTIMEO, &send_limit, sizeof send_limit) == 1;
  if (!ok) LOG_E(" facture_Socket_Setopt  failed \n");
  std::vector<char> buf(FACTURE_TLIB_RECV_BUF + 1);
  const auto accepted = Clock::now();
  while (ok && API_THR_Triger(t) == 1) {
    if (Clock::now() >= login_deadline(conn, accepted)) {
      log_no_login();
      break;
    }
    tlib_push_flush(conn);
    int events = SOCKET_EV_READ;
    if (Socket_Select(conn->sock, &events, 0, 0, kSelectUs) == 0) break;
    if ((events & SOCKET_EV_READ) == 0) continue;
    if (!serve_message(t, conn, buf, accepted)) break;
    // The pause of the protocol, in steps so that notices and a stop are
    // not held up by it.
    for (useconds_t waited = 0; waited < kMessagePauseUs && API_THR_Triger(t) == 1; waited += kSelectUs) {
      tlib_push_flush(conn);
      usleep(kSelectUs);
    }
  }
  release_slot(conn);
  API_THR_Cancel(t);
  return nullptr;
}
