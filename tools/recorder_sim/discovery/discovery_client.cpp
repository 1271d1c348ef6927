#include "discovery_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "discovery_msg.h"

namespace camd::recsim {

namespace {

class Socket {
 public:
  Socket() : fd_(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string text(in_addr a) {
  char b[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, b, sizeof(b));
  return b;
}

// One datagram with the address it was sent to; false when none is readable.
bool receive(int fd, std::vector<DiscoveryReply> *replies) {
  uint8_t buf[1500];
  sockaddr_in from{};
  iovec iov{buf, sizeof(buf)};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr m{};
  m.msg_name = &from;
  m.msg_namelen = sizeof(from);
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof(control);
  ssize_t n = recvmsg(fd, &m, MSG_DONTWAIT);
  if (n < 0) return false;
  discovery_reply_texts t{};
  if (!discovery_reply_read(buf, static_cast<size_t>(n), &t)) return true;
  DiscoveryReply r;
  r.from = text(from.sin_addr);
  for (cmsghdr *c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof(info));
      r.to = text(info.ipi_addr);
    }
  }
  r.ip = t.ip;
  r.mac = t.mac;
  replies->push_back(r);
  return true;
}

}  // namespace

std::optional<std::string> discover(const std::string &target, std::chrono::milliseconds wait,
                                    std::vector<DiscoveryReply> *replies, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port != 0 ? port : NVR_DISCOVERY_PORT);
  if (inet_pton(AF_INET, target.c_str(), &to.sin_addr) != 1) return "not an IPv4 address: " + target;
  Socket s;
  if (s.fd() < 0) return std::string("socket: ") + std::strerror(errno);
  int on = 1;
  setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  setsockopt(s.fd(), IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (bind(s.fd(), reinterpret_cast<const sockaddr *>(&any), sizeof(any)) != 0)
    return std::string("bind: ") + std::strerror(errno);
  auto request = discovery_request();
  if (sendto(s.fd(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) < 0)
    return std::string("sendto: ") + std::strerror(errno);
  auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{s.fd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    while (receive(s.fd(), replies)) {
    }
  }
  return std::nullopt;
}

std::string describe(const DiscoveryReply &r) {
  return "discovery reply from " + r.from + " to " + r.to + ": ip \"" + r.ip + "\" mac \"" + r.mac + "\"";
}

}  // namespace camd::recsim
