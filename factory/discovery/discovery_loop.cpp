// The discovery thread: datagrams on UDP 8628, replies broadcast to 8629.
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "api_thr.h"
#include "discovery.h"
#include "discovery_ctx.h"
#include "socket_wrap.h"
#include "utils_log.h"

namespace {

// Larger than the 1088-byte record, so a somewhat longer datagram arrives with a length the
// handler refuses instead of being cut to a valid one.
constexpr int kBufLen = 4096;

std::mutex s_thread_mutex;  // start and stop
API_THR *s_thread = nullptr;

void *facture_DiscoveryLoop(void *arg) {
  auto *t = static_cast<API_THR *>(arg);
  auto *c = static_cast<DiscoveryContext *>(API_THR_GetUserCtx(t));
  int sock = Socket_Open(1);
  int on = 1;
  bool ok = sock > 0 && Socket_Setopt(sock, SOCKET_OPT_BROADCAST, &on, sizeof on) == 1 &&
            Socket_Setopt(sock, SOCKET_OPT_REUSEADDR, &on, sizeof on) == 1 &&
            Socket_Bind(sock, nullptr, FACTURE_DISCOVERY_PORT) == 1;
  if (ok) {
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      // Published only once the socket is bound; discovery_send_reply takes a negative value as no
      // running thread.
      c->sock = sock;
    }
    static uint8_t buf[kBufLen];
    // The stop request is seen only here. A round waits up to half a second for data and may pause
    // for another half, so stopping can take about a second.
    while (API_THR_Triger(t) == 1) {
      // One datagram a round at most, and every round that took one ends with
      // a pause: a flood of requests costs the camera two answers a second.
      int events = SOCKET_EV_READ;
      if (Socket_Select(sock, &events, 0, 0, 500 * 1000) != 1) break;
      if ((events & SOCKET_EV_READ) == 0) continue;
      std::memset(buf, 0, sizeof buf);
      int len = 0;
      if (Socket_Recvfrom(sock, buf, kBufLen, 0, nullptr, &len) == 1) facture_SearchDataHandle(0, buf, len);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The socket is withdrawn from the context before it is closed below, so no reply can use a
    // closed descriptor. The lock ends with this block.
    std::lock_guard<std::mutex> lock(c->mutex);
    c->sock = -1;
  }
  if (sock > 0) Socket_Close(sock);
  API_THR_Cancel(t);
  return nullptr;
}

}  // namespace

void discovery_send_reply(DiscoveryContext &c) {
  if (c.sock < 0) return;
  int events = SOCKET_EV_WRITE;
  // Waits at most three seconds for the socket to become writable, then drops the reply; the
  // context's mutex stays held meanwhile.
  if (Socket_Select(c.sock, &events, 0, 3, 0) != 1 || (events & SOCKET_EV_WRITE) == 0) return;
  if (Socket_Sendton(c.sock, &c.reply, sizeof c.reply, c.ifname, FACTURE_DISCOVERY_REPLY_PORT) <= 0)
    LOG_E("facture_Socket_Sendton failed \n");
}

int facture_DiscoveryStart() {
  std::lock_guard<std::mutex> lock(s_thread_mutex);
  if (s_thread != nullptr) return 1;
  s_thread = API_THR_Create("facture_discovery", 512 * 1024, facture_DiscoveryLoop, &discovery_ctx());
  return s_thread != nullptr ? 1 : 0;
}

int facture_DiscoveryStop() {
  std::lock_guard<std::mutex> lock(s_thread_mutex);
  // The loop does not take s_thread_mutex, so waiting for it under this lock cannot block it.
  // Clearing the pointer afterwards lets a later start create a new thread.
  if (s_thread != nullptr) API_THR_Destory(s_thread);
  s_thread = nullptr;
  return 1;
}
