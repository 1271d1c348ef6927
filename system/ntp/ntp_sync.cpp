// One SNTP exchange: resolve the server, ask its addresses in turn (at most
// five, 3 s each) and set the clock from the first usable reply.
//
// A reply counts only when it comes from the address and port that were asked
// (the socket is connected to them, so the kernel drops anything else),
// echoes the request's transmit time, comes from a server (mode 4) with a
// stratum of 1 to 15 and carries a transmit time. Anything else is refused
// like a late reply: the address counts as failed.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <string>

#include "ntp_internal.h"
#include "sntp_packet.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace {

constexpr int kMaxAddresses = 5;
constexpr int kReplyWaitMs = 3000;
constexpr int64_t kMaxExchangeS = 3;
// A jump this far past the last SNTP setting of this run is not believed.
constexpr int64_t kMaxForwardJumpS = 15552000;

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

struct AddrInfo {
  addrinfo *list = nullptr;
  ~AddrInfo() {
    if (list != nullptr) freeaddrinfo(list);
  }
};

std::string address_text(const addrinfo *ai) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (ai->ai_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(ai->ai_addr)->sin_addr, text, sizeof text);
  } else if (ai->ai_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(ai->ai_addr)->sin6_addr, text, sizeof text);
  }
  return text;
}

uint32_t nonce() {
  static std::mt19937 gen{std::random_device{}()};
  static std::mutex mu;
  std::lock_guard lock(mu);
  return gen();
}

enum class Asked { kReply, kFailed };

// Asks one address. On kReply, reply holds the answer and t1 the send time.
Asked ask(const addrinfo *ai, const std::string &text, SntpPacket *reply, int64_t *t1) {
  Fd s{socket(ai->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return Asked::kFailed;
  if (connect(s.fd, ai->ai_addr, ai->ai_addrlen) != 0) return Asked::kFailed;
  *t1 = camd::wall_seconds();
  const SntpPacket request = sntp_request(ntp_seconds(*t1), nonce());
  if (send(s.fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return Asked::kFailed;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
  pollfd p{s.fd, POLLIN, 0};
  int ready;
  do {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    ready = poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    LOG_E("ntp select timeout IP addr: %s", text.c_str());
    return Asked::kFailed;
  }
  if (ready < 0 || (p.revents & (POLLIN | POLLERR)) == 0) {
    LOG_E("ntp_sync_once FD_ISSET error!");
    return Asked::kFailed;
  }
  // One byte more than a packet, so a longer datagram is seen as such.
  uint8_t buf[kSntpPacketSize + 1];
  const ssize_t n = recv(s.fd, buf, sizeof buf, 0);
  if (n != kSntpPacketSize) {
    LOG_E("ntp_sync_once recv error!");
    return Asked::kFailed;
  }
  std::copy(buf, buf + kSntpPacketSize, reply->begin());
  if (const char *why = sntp_reply_refusal(*reply, request)) {
    LOG_E("ntp reply from %s refused: %s", text.c_str(), why);
    return Asked::kFailed;
  }
  return Asked::kReply;
}

}  // namespace

int ntp_sync_once(const char *server, int port) {
  LOG_D("===>>> ntp sync addr: %s, port: %d (Compatible with IPv4 & IPv6)", server, port);
  if (server == nullptr || server[0] == '\0') {
    LOG_E("ntp server name is empty: set time.ntp.server");
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  AddrInfo res;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(server, service.c_str(), &hints, &res.list);
  if (rc != 0) {
    LOG_E("CEasySocket::Connect error [getaddrinfo error]");
    LOG_E("ntp server %s cannot be resolved: %s", server, gai_strerror(rc));
    return -1;
  }
  for (const addrinfo *ai = res.list; ai != nullptr; ai = ai->ai_next) {
    LOG_I("===>>> get %s addresss: %s", ai->ai_family == AF_INET6 ? "IPv6" : "IPv4", address_text(ai).c_str());
  }

  SntpPacket reply{};
  int64_t t1 = 0;
  bool answered = false;
  int tried = 0;
  for (const addrinfo *ai = res.list; ai != nullptr && tried < kMaxAddresses; ai = ai->ai_next, ++tried) {
    const std::string text = address_text(ai);
    if (ask(ai, text, &reply, &t1) == Asked::kReply) {
      LOG_I("recv ntp pack from IP addr: %s", text.c_str());
      answered = true;
      break;
    }
  }
  if (!answered) {
    LOG_E("ntp_sync_once error error error!");
    return -1;
  }

  // NTP seconds wrap every 136 years (the first time in 2036): differences
  // are taken as signed 32-bit numbers, which is right whatever the era as
  // long as the clocks are less than 68 years apart.
  const uint32_t t1_ntp = ntp_seconds(t1);
  const uint32_t t4_ntp = ntp_seconds(camd::wall_seconds());
  const int64_t diff = ntp_difference(t4_ntp, t1_ntp);
  if (diff < 0 || diff > kMaxExchangeS) {
    LOG_E("diftime:%lld", static_cast<long long>(diff));
    return -1;
  }
  const SntpTimes times = sntp_times(reply);
  const int64_t offset = (ntp_difference(times.receive, t1_ntp) + ntp_difference(times.transmit, t4_ntp)) / 2;
  // The clock moves by whole seconds and keeps its fraction: a clock that is
  // right stays where it is.
  const int64_t now_ms = camd::wall_ms();
  const int64_t new_ms = now_ms + offset * 1000;
  const int64_t new_time = new_ms / 1000;
  NtpHandle &h = ntp_handle();
  const int64_t last = h.lasttimestamp;
  if (last != 0 && new_time - last >= kMaxForwardJumpS) {
    LOG_E("ntp timestamp erro %lld", static_cast<long long>(new_time));
    return -1;
  }
  camd::wall_set_ms(new_ms);
  h.lasttimestamp = new_time;
  LOG_D("g_ntp.lasttimestamp:%lld", static_cast<long long>(new_time));
  ++h.sync_times;
  return 0;
}
