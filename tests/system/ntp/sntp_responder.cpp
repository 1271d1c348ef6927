/*
 * Answers UDP requests on loopback from a background thread, with a replaceable script deciding
 * each reply. The constructor binds both sockets before it starts the thread, which then polls,
 * receives, records the request, runs the script and sends. The script and the request list are
 * shared with the test's thread under one mutex, while the script itself runs outside it.
 * Destruction raises the stop flag and joins before the sockets are closed.
 */
#include "sntp_responder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace camd::test {
namespace {

// The port stays 0, so the kernel picks a free one and parallel tests do not collide; the
// constructor reads the choice back with getsockname.
int bound_socket() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) throw std::runtime_error("bind");
  return fd;
}

void put32(SntpBytes &p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

SntpResponder::SntpResponder() {
  fd_ = bound_socket();
  other_fd_ = bound_socket();
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

SntpResponder::~SntpResponder() {
  // The loop looks at this flag at least every 50 ms when idle, but a delayed answer in progress
  // is finished first, so the join can take that long.
  stop_ = true;
  thread_.join();
  close(fd_);
  close(other_fd_);
}

void SntpResponder::script(Script s) {
  std::lock_guard lock(mu_);
  script_ = std::move(s);
}

std::vector<SntpResponder::Request> SntpResponder::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

SntpBytes SntpResponder::reply_at(const SntpBytes &request, int64_t unix_seconds) {
  SntpBytes r(48, 0);
  r[0] = 0x1C;  // LI 0, VN 3, mode 4
  r[1] = 2;     // stratum
  r[2] = 6;
  r[3] = 0xEC;
  std::copy(request.begin() + 40, request.begin() + 48, r.begin() + 24);  // originate = request's transmit
  // The cast keeps the low 32 bits, so times from 2036 on wrap as they do on the wire.
  const auto ntp = static_cast<uint32_t>(unix_seconds + 2208988800LL);
  put32(r, 32, ntp);  // receive
  put32(r, 40, ntp);  // transmit
  // Half a second as a binary fraction: 0x80000000 / 2^32 = 0.5.
  put32(r, 44, 0x80000000u);
  return r;
}

void SntpResponder::run() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    uint8_t buf[512];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
    if (n <= 0) continue;
    SntpBytes request(buf, buf + n);
    Script s;
    {
      // The request is recorded even when no script is set, and the script is copied so that a
      // slow one does not block script() or requests().
      std::lock_guard lock(mu_);
      requests_.push_back({request, std::chrono::steady_clock::now()});
      s = script_;
    }
    if (!s) continue;
    Answer a = s(request);
    if (a.delay.count() > 0) std::this_thread::sleep_for(a.delay);
    if (a.before_reply) a.before_reply();
    if (a.reply.empty()) continue;
    sendto(a.from_other_port ? other_fd_ : fd_, a.reply.data(), a.reply.size(), 0,
           reinterpret_cast<sockaddr *>(&from), len);
  }
}

}  // namespace camd::test
