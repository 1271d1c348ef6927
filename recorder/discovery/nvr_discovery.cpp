// The discovery service: one non-blocking UDP socket on port 10001, owned by
// the "nvr_disconvery" thread, which waits for a datagram at most 50 ms at a
// time and answers every valid request twice: to its sender and as a
// broadcast to the sender's port.
#include "nvr_discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "discovery_msg.h"
#include "network_cmd.h"
#include "sdk_cmd.h"
#include "stop_thread.h"
#include "utils_log.h"

namespace {

constexpr int kSelectMs = 50;

// A sock of -1 means that no socket is open.
struct DiscoveryService {
  int sock = -1;
  camd::StopThread thread;
};

DiscoveryService &service() {
  static DiscoveryService s;
  return s;
}

// addr is in network byte order, port in host order. The result of sendto is ignored, so one
// failed reply does not hold back the other.
void send_to(int sock, const void *data, size_t len, in_addr_t addr, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = addr;
  to.sin_port = htons(port);
  sendto(sock, data, len, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
}

// One datagram, read at most DISCOVERY_RECV_MAX bytes of.
void receive_one(int sock) {
  uint8_t buf[DISCOVERY_RECV_MAX];
  sockaddr_in from{};
  socklen_t from_len = sizeof(from);
  // A datagram longer than buf is cut, which does no harm as a request is judged by its first 8
  // bytes.
  ssize_t n = recvfrom(sock, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &from_len);
  if (n < 0) {
    LOG_E("recvfrom fail");
    return;
  }
  if (n == 0) return;
  char ip[32] = {};
  inet_ntop(AF_INET, &from.sin_addr, ip, sizeof(ip));
  LOG_I("Discovery port recv data, len:%d, remoteIp:%s", static_cast<int>(n), ip);
  if (discovery_is_request(buf, static_cast<size_t>(n))) NVR_Disconvery_GetInfo(ip, ntohs(from.sin_port));
}

void NVR_Disconvery_Task(camd::StopThread &self, int sock) {
  LOG_I("Start listen discovery port");
  while (!self.stopping()) {
    fd_set readable;
    // select overwrites the set with its result, and on Linux the timeout too, so both are built
    // anew each round.
    FD_ZERO(&readable);
    FD_SET(sock, &readable);
    // 50000 microseconds; this also bounds how long a stop request goes unnoticed while no
    // datagram comes.
    timeval wait{0, kSelectMs * 1000};
    int r = select(sock + 1, &readable, nullptr, nullptr, &wait);
    if (r == 0) continue;
    if (r < 0) {
      LOG_E("select fail");
      // A failing wait would otherwise spin.
      self.sleep_ms(kSelectMs);
      continue;
    }
    receive_one(sock);
  }
}

}  // namespace

void NVR_Disconvery_GetInfo(const char *ip_text, uint16_t port) {
  DiscoveryService &s = service();
  LOG_W("start NVR_Disconvery_GetInfo ....");
  // Zeroed, so fields the call does not fill go out as empty texts.
  network_base_info info{};
  SDK_Cmd_Impl(SDK_CMD_NETWORK_BASE_INFO_GET, &info);
  auto reply = discovery_reply(info);
  in_addr requester{};
  // Without a valid IPv4 text only the broadcast goes out.
  if (ip_text != nullptr && inet_pton(AF_INET, ip_text, &requester) == 1)
    send_to(s.sock, reply.data(), reply.size(), requester.s_addr, port);
  // All bits are set in this address, so it needs no byte order conversion.
  send_to(s.sock, reply.data(), reply.size(), INADDR_BROADCAST, port);
  LOG_W("end NVR_Disconvery_GetInfo ....");
}

int NVR_Disconvery_Start() {
  DiscoveryService &s = service();
  if (s.thread.started()) return 0;
  int sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (sock < 0) {
    LOG_E("bind fail");
    return -1;
  }
  // select can report a datagram that the kernel then discards; a blocking recvfrom would hang the
  // thread there and delay its stop.
  fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
  int on = 1;
  // Without this option the kernel refuses the broadcast reply.
  setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  // Takes effect only when set before bind.
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(NVR_DISCOVERY_PORT);
  if (bind(sock, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
    LOG_E("bind fail");
    close(sock);
    return -1;
  }
  // Stored before the thread starts, because its replies go out through s.sock.
  s.sock = sock;
  if (!s.thread.start(
          "nvr_disconvery", [&s, sock] { NVR_Disconvery_Task(s.thread, sock); }, camd::StopThread::Stack::k4M)) {
    close(sock);
    s.sock = -1;
    return -1;
  }
  LOG_I("start discovery service success, socket:%d", sock);
  return 0;
}

void NVR_Disconvery_Stop() {
  DiscoveryService &s = service();
  // The thread is stopped before the close, as its loop works on the same descriptor.
  s.thread.stop();
  if (s.sock >= 0) close(s.sock);
  s.sock = -1;
}
