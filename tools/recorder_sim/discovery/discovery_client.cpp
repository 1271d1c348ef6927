/*
 * Sends discovery datagrams over UDP and gathers the replies until a count or a time limit is
 * reached. A failure while the socket is set up is kept in error_, not thrown: send() then returns
 * it and collect() comes back empty. Requests and replies share one socket, so answers to its port
 * are found by a collect() that follows the send.
 */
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

std::string text(in_addr a) {
  char b[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, b, sizeof(b));
  return b;
}

// Reads errno, so it has to be called straight after the call that failed.
std::string sys_error(const char *call) { return std::string(call) + ": " + std::strerror(errno); }

}  // namespace

DiscoveryRequester::DiscoveryRequester() : fd_(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
  if (fd_ < 0) {
    error_ = sys_error("socket");
    return;
  }
  int on = 1;
  // Without SO_BROADCAST the kernel refuses a send to a broadcast address. IP_PKTINFO makes it
  // attach the destination address to each datagram, which receive() reads for DiscoveryReply::to.
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
  // Address and port stay zero: the socket listens on all interfaces and the kernel picks a free
  // port.
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (bind(fd_, reinterpret_cast<const sockaddr *>(&any), sizeof(any)) != 0) error_ = sys_error("bind");
}

DiscoveryRequester::~DiscoveryRequester() {
  if (fd_ >= 0) close(fd_);
}

std::optional<std::string> DiscoveryRequester::send(const std::string &target, std::span<const uint8_t> datagram,
                                                    uint16_t port) {
  if (error_) return error_;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port != 0 ? port : NVR_DISCOVERY_PORT);
  if (inet_pton(AF_INET, target.c_str(), &to.sin_addr) != 1) return "not an IPv4 address: " + target;
  if (sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) < 0)
    return sys_error("sendto");
  return std::nullopt;
}

std::optional<std::string> DiscoveryRequester::send_request(const std::string &target, uint16_t port) {
  auto request = discovery_request();
  return send(target, request, port);
}

// One datagram with the address it was sent to; false when none is readable.
bool DiscoveryRequester::receive(std::vector<DiscoveryReply> *replies) {
  uint8_t buf[1500];
  sockaddr_in from{};
  iovec iov{buf, sizeof(buf)};
  // The CMSG macros read this buffer as cmsghdr structures, hence the alignment.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr m{};
  m.msg_name = &from;
  m.msg_namelen = sizeof(from);
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof(control);
  // MSG_DONTWAIT makes the call fail when the queue is empty, which ends the draining loop in
  // collect().
  ssize_t n = recvmsg(fd_, &m, MSG_DONTWAIT);
  if (n < 0) return false;
  discovery_reply_texts t{};
  // True although nothing was added: a foreign datagram must not stop the caller from draining the
  // ones behind it.
  if (!discovery_reply_read(buf, static_cast<size_t>(n), &t)) return true;
  DiscoveryReply r;
  r.from = text(from.sin_addr);
  for (cmsghdr *c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      // Copied out because CMSG_DATA need not be aligned for an in_pktinfo.
      std::memcpy(&info, CMSG_DATA(c), sizeof(info));
      r.to = text(info.ipi_addr);
    }
  }
  r.ip = t.ip;
  r.mac = t.mac;
  replies->push_back(r);
  return true;
}

std::vector<DiscoveryReply> DiscoveryRequester::collect(size_t count, std::chrono::milliseconds limit) {
  std::vector<DiscoveryReply> replies;
  if (error_) return replies;
  auto end = std::chrono::steady_clock::now() + limit;
  // count ends the waiting but does not cap the result: the inner loop drains what is queued, so
  // more than count replies can be returned. A poll that times out or is interrupted goes back to
  // the time check.
  while (replies.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    while (receive(&replies)) {
    }
  }
  return replies;
}

// With SIZE_MAX as the count only the time ends the collecting, so a call that succeeds takes the
// whole of wait. On an error *replies is left as it was.
std::optional<std::string> discover(const std::string &target, std::chrono::milliseconds wait,
                                    std::vector<DiscoveryReply> *replies) {
  DiscoveryRequester r;
  if (auto err = r.send_request(target)) return err;
  *replies = r.collect(SIZE_MAX, wait);
  return std::nullopt;
}

std::string describe(const DiscoveryReply &r) {
  return "discovery reply from " + r.from + " to " + r.to + ": ip \"" + r.ip + "\" mac \"" + r.mac + "\"";
}

}  // namespace camd::recsim
