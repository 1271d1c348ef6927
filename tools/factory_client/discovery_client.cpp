// LAN discovery from the factory tool's side.
#include "discovery_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace factory_client {

// The record starts zeroed and each copy stops one byte short of its field, so the three texts end
// with a NUL and longer input is cut without notice. The short form is the front part of the same
// record, not a different layout.
std::vector<uint8_t> discovery_request(int32_t code, const char *text, bool short_form, const std::string &user,
                                       const std::string &password) {
  DiscoveryPacket p{};
  p.code = code;
  std::memcpy(p.text, text, strnlen(text, sizeof p.text - 1));
  std::memcpy(p.username, user.data(), std::min(user.size(), sizeof p.username - 1));
  std::memcpy(p.userpwd, password.data(), std::min(password.size(), sizeof p.userpwd - 1));
  const auto *b = reinterpret_cast<const uint8_t *>(&p);
  return std::vector<uint8_t>(b, b + (short_form ? DISCOVERY_SHORT_LEN : DISCOVERY_PACKET_LEN));
}

int discovery_listen() {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  ::setsockopt(s, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(8629);
  // The options come before this call because address reuse counts at bind time. The address left
  // at zero means any, so broadcasts arrive as well as datagrams sent to this host.
  if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

bool discovery_send(int sock, const std::string &host, const std::vector<uint8_t> &bytes) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(8628);
  if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return false;
  // On a discovery_listen socket the request leaves from port 8629, where the replies are awaited.
  return ::sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a) ==
         static_cast<ssize_t>(bytes.size());
}

std::optional<discovery_reply> discovery_wait(int sock, std::chrono::milliseconds wait) {
  pollfd p{sock, POLLIN, 0};
  // A time-out and a poll error both give nothing. Keep wait at zero or above, since poll takes a
  // negative time as no limit.
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
  uint8_t data[4096];
  char control[256];
  iovec iov{data, sizeof data};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = ::recvmsg(sock, &msg, 0);
  if (n < 0) return std::nullopt;
  discovery_reply r;
  r.length = static_cast<int>(n);
  // A datagram of 28 bytes fills the first 28 bytes of packet and leaves the rest zero; length
  // tells the two apart.
  std::memcpy(&r.packet, data, std::min(static_cast<size_t>(n), sizeof r.packet));
  for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      // Copied out because control data need not be aligned for in_pktinfo.
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &info.ipi_addr, text, sizeof text);
      r.destination = text;
    }
  }
  return r;
}

}  // namespace factory_client
