// One ping measurement: the caller's thread waits and computes; "ping_loop"
// sends a request a second and waits up to a second for its reply. A reply
// that does not come in that second counts as lost and the next request goes
// out: a lost reply lowers the figures, it does not end the measurement. Ten
// time-outs in a row (ten seconds without a reply) end it as failed, and so
// does a measurement whose every request went unanswered: it waits for a
// late reply until those ten seconds have passed.
//
// A reply counts only when it answers a request of this measurement that is
// still unanswered: echo reply type, this process's identifier, a sequence
// number already sent and the send time that request carried. Anything else
// that reaches the raw socket (other identifiers, other ICMP types, late or
// doubled replies of an earlier measurement) is passed over while the wait for
// the current reply goes on, so it can neither end a measurement early nor
// stall it.
//
// The receive time is taken as soon as the datagram is read: no pause stands
// between the socket becoming readable and the read, which would add to every
// round trip.
#include "network_ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "network_text.h"
#include "stop_thread.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace {

constexpr int kPacketSize = 64;
constexpr int kDataSize = kPacketSize - 8;
constexpr int kMaxRequests = 1000;
constexpr int kMaxTimeouts = 10;
constexpr int kRecvBuffer = 51200;
constexpr int kRecvMax = 4096;

struct echo_request {
  uint8_t type;
  uint8_t code;
  uint16_t checksum;
  uint16_t id;
  uint16_t seq;
  uint32_t sec;   // send time
  uint32_t usec;
  uint8_t zero[kDataSize - 8];
};
static_assert(sizeof(echo_request) == kPacketSize);
static_assert(offsetof(echo_request, sec) == 8);

// One measurement's shared state.
struct Measurement {
  int sock = -1;
  sockaddr_in dest{};
  uint16_t id = 0;
  int wanted = 0;
  std::atomic<int> sent{0};
  std::atomic<int> replies{0};
  std::atomic<int> timeouts{0};  // in a row: a reply resets them
  std::atomic<bool> done{false};  // every request sent and waited for
  // Written by "ping_loop" only; read after the join.
  std::vector<timeval> send_times = std::vector<timeval>(kMaxRequests + 1);
  std::vector<bool> answered = std::vector<bool>(kMaxRequests + 1);
  std::vector<double> times;
  double sum = 0;
  camd::StopThread thread;
};

std::mutex s_one_at_a_time;

int64_t elapsed_ms(const timeval &from, const timeval &to) {
  int64_t sec = static_cast<int64_t>(to.tv_sec) - from.tv_sec;
  int64_t usec = static_cast<int64_t>(to.tv_usec) - from.tv_usec;
  if (usec < 0) {
    --sec;
    usec += 1000000;
  }
  return sec * 1000 + usec / 1000;
}

void send_request(Measurement &m) {
  const int seq = m.sent + 1;
  m.sent = seq;
  echo_request req{};
  req.type = ICMP_ECHO;
  req.id = m.id;
  req.seq = static_cast<uint16_t>(seq);
  const timeval now = camd::wall_timeval();
  req.sec = static_cast<uint32_t>(now.tv_sec);
  req.usec = static_cast<uint32_t>(now.tv_usec);
  m.send_times[static_cast<size_t>(seq)] = timeval{static_cast<time_t>(req.sec), static_cast<suseconds_t>(req.usec)};
  req.checksum = network_ping_checksum(&req, sizeof req);
  if (sendto(m.sock, &req, sizeof req, 0, reinterpret_cast<const sockaddr *>(&m.dest), sizeof m.dest) < 0)
    std::perror("sendto error");
}

// The reply of this measurement in packet, or -1: its sequence number.
int own_reply(Measurement &m, const uint8_t *icmp, size_t len) {
  if (len < 16) return -1;  // no room for the send time
  echo_request r;
  std::memcpy(&r, icmp, 16);
  if (r.type != ICMP_ECHOREPLY || r.id != m.id) return -1;
  const int seq = r.seq;
  if (seq < 1 || seq > m.sent || m.answered[static_cast<size_t>(seq)]) return -1;
  const timeval &sent_at = m.send_times[static_cast<size_t>(seq)];
  if (static_cast<uint32_t>(sent_at.tv_sec) != r.sec || static_cast<uint32_t>(sent_at.tv_usec) != r.usec) return -1;
  return seq;
}

// Waits up to 1 s for a reply to an outstanding request. 0 once one is
// counted (or when nothing is outstanding), -1 after a time-out or an error.
int recv_packet(Measurement &m) {
  if (m.replies >= m.sent) return 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!m.thread.stopping()) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(m.sock, &fds);
    timeval tv{0, 0};
    if (left.count() > 0) {
      tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
      tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
    }
    const int ready = select(m.sock + 1, &fds, nullptr, nullptr, &tv);
    if (ready < 0) {
      LOG_E("recv_packet erro");
      return -1;
    }
    if (ready == 0) {
      LOG_D("recv_packet timeout 1s");
      return -1;
    }
    uint8_t buf[kRecvMax];
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t n = recvfrom(m.sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &from_len);
    if (n < 0) {
      std::perror("recvfrom error");
      return -1;
    }
    const timeval now = camd::wall_timeval();
    const size_t ip_len = static_cast<size_t>(buf[0] & 0x0F) * 4;
    if (static_cast<size_t>(n) < ip_len + 8) {
      LOG_E("ICMP packet's length is less than 8");
      continue;
    }
    const uint8_t *icmp = buf + ip_len;
    const size_t icmp_len = static_cast<size_t>(n) - ip_len;
    const int seq = own_reply(m, icmp, icmp_len);
    if (seq < 0) continue;  // not ours: keep waiting for the reply
    m.answered[static_cast<size_t>(seq)] = true;
    const double ms = static_cast<double>(elapsed_ms(m.send_times[static_cast<size_t>(seq)], now));
    m.times.push_back(ms);
    m.sum += ms;
    char addr[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, addr, sizeof addr);
    LOG_D("%d bytes from %s: icmp_seq=%u ttl=%d time=%.1f ms", static_cast<int>(icmp_len), addr,
          static_cast<unsigned>(seq), static_cast<int>(buf[8]), ms);
    m.replies = m.replies + 1;
    m.timeouts = 0;
    return 0;
  }
  return -1;
}

// Waits for the reply of the request just sent: one second at most, then it
// counts as lost.
void await_reply(Measurement &m) {
  if (recv_packet(m) == -1) m.timeouts = m.timeouts + 1;
}

void ping_loop(Measurement &m) {
  while (m.sent < m.wanted && m.sent < kMaxRequests && !m.thread.stopping()) {
    const auto sent_at = std::chrono::steady_clock::now();
    send_request(m);
    await_reply(m);
    if (m.timeouts >= kMaxTimeouts) return;
    // Requests one second apart: after a reply the rest of the second.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent_at);
    if (m.sent < m.wanted && spent.count() < 1000 && !m.thread.sleep_ms(static_cast<int>(1000 - spent.count()))) return;
  }
  // Nothing answered yet: a late reply is still waited for, up to ten
  // seconds without one.
  while (m.replies == 0 && m.timeouts < kMaxTimeouts && !m.thread.stopping()) await_reply(m);
  m.done = true;
}

bool resolve(const char *host, sockaddr_in *dest) {
  dest->sin_family = AF_INET;
  if (inet_pton(AF_INET, host, &dest->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo *found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  std::memcpy(&dest->sin_addr, &reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr, sizeof dest->sin_addr);
  freeaddrinfo(found);
  return true;
}

void statistics(const Measurement &m, const char *host, network_ping_stat *st) {
  const int n = static_cast<int>(m.times.size());
  const int s = m.sent;
  double min = 0, max = 0, avg = 0, mdev = 0;
  if (n > 0) {
    avg = m.sum / n;
    min = max = m.times[0];
    for (double t : m.times) {
      min = std::min(min, t);
      max = std::max(max, t);
      mdev += std::fabs(t - avg);
    }
    mdev /= n;
  }
  const int loss = s > 0 ? (s - n) * 100 / s : 0;
  st->loss = loss;
  st->min = min;
  st->max = max;
  st->avg = avg;
  st->mdev = mdev;
  LOG_T("------ %s ping statistics ------", host);
  LOG_T("%d packets transmitted,%d received,%d%% packet loss,time %.f ms", s, n, loss, m.sum);
  LOG_I("rtt min/avg/max/mdev = %.3f/%.3f/%.3f/%.3f ms", min, avg, max, mdev);
}

}  // namespace

uint16_t network_ping_checksum(const void *data, int len) {
  const auto *p = static_cast<const uint8_t *>(data);
  uint32_t sum = 0;
  for (; len > 1; len -= 2, p += 2) {
    uint16_t word;
    std::memcpy(&word, p, 2);
    sum += word;
  }
  if (len == 1) sum += *p;
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<uint16_t>(~sum);
}

int network_ping_rate_get(network_ping_stat *st) {
  if (st == nullptr || st->count < 1 || st->count > kMaxRequests) return -1;
  std::lock_guard<std::mutex> one(s_one_at_a_time);
  char host[sizeof st->host + 1];
  network::text_set(host, st->host);

  Measurement m;
  m.wanted = st->count;
  m.sock = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (m.sock < 0) {
    std::perror("socket error");
    LOG_E("socket error");
    return -1;
  }
  if (setuid(getuid()) != 0) std::perror("setuid");
  const int rcvbuf = kRecvBuffer;
  setsockopt(m.sock, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  if (!resolve(host, &m.dest)) {
    std::printf("gethostbyname error\n");
    LOG_E("gethostbyname error");
    close(m.sock);
    return -1;
  }
  m.id = static_cast<uint16_t>(getpid());
  char addr[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &m.dest.sin_addr, addr, sizeof addr);
  LOG_I("PING %s(%s):%d bytes of data.", host, addr, kDataSize);
  if (!m.thread.start("ping_loop", [&m] { ping_loop(m); })) {
    LOG_E("pthread_create ping_loop error");
    close(m.sock);
    return -1;
  }
  while (!m.done && m.timeouts < kMaxTimeouts) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Decided here: a wait that the stop cuts short counts for nothing.
  const bool timed_out = m.timeouts >= kMaxTimeouts || m.replies == 0;
  if (timed_out) LOG_E("ping %s timeout 10s", host);
  m.thread.stop();
  close(m.sock);
  if (timed_out) return -1;
  statistics(m, host, st);
  return 0;
}
