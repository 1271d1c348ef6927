/*
 * Wraps the socket calls for TCP and UDP over IPv4, turning their results into 1 for success and 0
 * for failure, except where a descriptor or byte count is returned. A server goes through open,
 * bind, listen and accept; the send and receive helpers then work on the plain descriptor. The
 * wrappers hold no state of their own, so closing each descriptor is up to the caller. Broadcast
 * sending takes its destination from the interface query in net_utils.
 */
#include "socket_wrap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "net_utils.h"
#include "utils_log.h"

namespace {

// Maps one SOCKET_OPT code to the level and name setsockopt needs; word is the option's name for
// the log.
struct option_row {
  int code;
  int level;
  int name;
  const char *word;
};

// Searched by code, so the row order is free. The value goes to the kernel unchanged and must have
// the type of its option: a timeval for the two timeouts, an int for the buffer sizes.
constexpr option_row kOptions[] = {
    {SOCKET_OPT_RCVBUF, SOL_SOCKET, SO_RCVBUF, "SO_RCVBUF"},
    {SOCKET_OPT_RCVTIMEO, SOL_SOCKET, SO_RCVTIMEO, "SO_RCVTIMEO"},
    {SOCKET_OPT_SNDBUF, SOL_SOCKET, SO_SNDBUF, "SO_SNDBUF"},
    {SOCKET_OPT_SNDTIMEO, SOL_SOCKET, SO_SNDTIMEO, "SO_SNDTIMEO"},
    {SOCKET_OPT_REUSEADDR, SOL_SOCKET, SO_REUSEADDR, "SO_REUSEADDR"},
    {SOCKET_OPT_NODELAY, IPPROTO_TCP, TCP_NODELAY, "TCP_NODELAY"},
    {SOCKET_OPT_MULTICAST_TTL, IPPROTO_IP, IP_MULTICAST_TTL, "IP_MULTICAST_TTL"},
    {SOCKET_OPT_BROADCAST, SOL_SOCKET, SO_BROADCAST, "SO_BROADCAST"},
};

}  // namespace

// Failure is 0, not -1, so callers must not test for a negative descriptor.
int Socket_Open(int udp) {
  int fd = socket(AF_INET, (udp != 0 ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    LOG_E("socket() errno[0x%x] error!", errno);
    return 0;
  }
  return fd;
}

// Wakes a thread blocked in recv on this socket, but the descriptor stays open until Socket_Close.
int Socket_ShutDown(int sock) {
  shutdown(sock, SHUT_RDWR);
  return 1;
}

int Socket_Close(int sock) {
  close(sock);
  return 1;
}

int Socket_Setopt(int sock, int code, const void *value, int len) {
  for (const option_row &o : kOptions) {
    if (o.code != code) continue;
    // A negative length is refused before the cast could make it huge. setsockopt has not run
    // then, so the log shows EINVAL instead of a stale errno.
    if (len < 0 || setsockopt(sock, o.level, o.name, value, socklen_t(len)) != 0) {
      LOG_W("setsockopt(): %s errno[0x%x]\n", o.word, len < 0 ? EINVAL : errno);
      return 0;
    }
    return 1;
  }
  return 0;
}

int Socket_Bind(int sock, const char *ip, uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  int rc = -1;
  // inet_pton returns 0 for malformed text without setting errno, so it is set here for the log
  // line below. A null ip keeps INADDR_ANY.
  if (ip != nullptr && inet_pton(AF_INET, ip, &addr.sin_addr) != 1) {
    errno = EINVAL;
  } else {
    rc = bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
  }
  if (rc != 0) {
    LOG_E("nSocket=%d,bind [%s:%d] errno[0x%x] error!", sock, ip != nullptr ? ip : "0.0.0.0", port, errno);
    return 0;
  }
  return 1;
}

int Socket_Listen(int sock, int backlog) {
  if (listen(sock, backlog) != 0) {
    LOG_E("nSocket=%d,listen errno[0x%x] error!", sock, errno);
    return 0;
  }
  return 1;
}

// The caller owns the descriptor stored in out_sock. With nowhere to store it, the new connection
// is closed at once so that it does not leak.
int Socket_Accept(int sock, struct sockaddr *addr, socklen_t *addr_len, int *out_sock) {
  int fd = accept4(sock, addr, addr_len, SOCK_CLOEXEC);
  if (fd < 0) return 0;
  if (out_sock != nullptr) {
    *out_sock = fd;
  } else {
    close(fd);
    return 0;
  }
  return 1;
}

// events is both input and output: on success it is replaced by the ready subset, so it must be
// refilled before each call. A timeout returns 1 with *events 0; a failure returns 0 and leaves it
// unchanged.
int Socket_Select(int sock, int *events, int block, int sec, int usec) {
  if (events == nullptr || *events <= 0) return 0;
  // poll, unlike select, has no ceiling on the descriptor number.
  pollfd p{};
  p.fd = sock;
  if (*events & SOCKET_EV_READ) p.events |= POLLIN;
  if (*events & SOCKET_EV_WRITE) p.events |= POLLOUT;
  if (*events & SOCKET_EV_ERROR) p.events |= POLLPRI;
  timespec limit{};
  if (block == 0) {
    // ppoll rejects a tv_nsec of a full second or more, so the sum is split again: sec 1 with usec
    // 1500000 becomes 2 s and 500000000 ns.
    long long ns = (long long)(sec < 0 ? 0 : sec) * 1000000000LL + (long long)(usec < 0 ? 0 : usec) * 1000LL;
    limit.tv_sec = time_t(ns / 1000000000LL);
    limit.tv_nsec = long(ns % 1000000000LL);
  }
  int rc = ppoll(&p, 1, block != 0 ? nullptr : &limit, nullptr);
  if (rc < 0) return 0;
  int ready = 0;
  if (rc > 0) {
    // A hung-up or failed socket counts as readable and writable, as select has it.
    const short broken = POLLERR | POLLHUP;
    if ((*events & SOCKET_EV_READ) && (p.revents & (POLLIN | broken))) ready |= SOCKET_EV_READ;
    if ((*events & SOCKET_EV_WRITE) && (p.revents & (POLLOUT | broken))) ready |= SOCKET_EV_WRITE;
    if ((*events & SOCKET_EV_ERROR) && (p.revents & POLLPRI)) ready |= SOCKET_EV_ERROR;
    if (p.revents & POLLNVAL) return 0;
  }
  *events = ready;
  return 1;
}

// A return of 1 does not mean that size bytes arrived, so compare *got. If 60 of 100 bytes come
// before a receive timeout, the result is 1 with *got 60; if the peer closes at that point, it is
// 0 with *got 60.
int Socket_Recvn(int sock, void *buf, int size, int *got) {
  if (got != nullptr) *got = 0;
  if (buf == nullptr) return 0;
  auto *p = static_cast<char *>(buf);
  int have = 0;
  while (have < size) {
    ssize_t n = recv(sock, p + have, size_t(size - have), MSG_NOSIGNAL);
    if (n > 0) {
      have += int(n);
      continue;
    }
    if (n == 0) {
      if (got != nullptr) *got = have;
      return 0;  // closed by the peer
    }
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) break;
    LOG_E("readn: recv failed, errno[0x%x]\n", errno);
    if (got != nullptr) *got = have;
    return 0;
  }
  if (got != nullptr) *got = have;
  return 1;
}

// Reports the sender's port but not its address. A datagram longer than size is cut to fit, and an
// empty one succeeds with *len 0.
int Socket_Recvfrom(int sock, void *buf, int size, int, uint16_t *port, int *len) {
  sockaddr_in from{};
  socklen_t from_len = sizeof(from);
  ssize_t n = recvfrom(sock, buf, size_t(size < 0 ? 0 : size), 0, reinterpret_cast<sockaddr *>(&from), &from_len);
  if (n < 0) {
    LOG_E("UDP: errno[0x%x]", errno);
    return 0;
  }
  if (port != nullptr) *port = ntohs(from.sin_port);
  if (len != nullptr) *len = int(n);
  return 1;
}

// Returns len or 0, never a partial count: after a failure part of the data may already be sent.
// An interrupted send also ends it, whereas Socket_Sendn retries.
int Socket_Send2(int sock, const void *data, int len, int flags) {
  if (sock <= 0 || data == nullptr || len <= 0) return 0;
  const auto *p = static_cast<const char *>(data);
  int sent = 0;
  while (sent < len) {
    // Never killed by SIGPIPE when the peer has gone.
    ssize_t n = send(sock, p + sent, size_t(len - sent), flags | MSG_NOSIGNAL);
    if (n <= 0) {
      std::printf("netlib_send\n");
      return 0;
    }
    sent += int(n);
  }
  return len;
}

int Socket_Sendn(int sock, const void *data, int len) {
  const auto *p = static_cast<const char *>(data);
  int sent = 0;
  while (sent < len) {
    ssize_t n = send(sock, p + sent, size_t(len - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += int(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      LOG_E("Send() EINTR errno[0x%x]", errno);
      continue;
    }
    // A send that returned 0 sets no errno, so 0 is logged instead of an old value.
    LOG_E("Send() errno[0x%x]\n", n < 0 ? errno : 0);
    return 0;
  }
  return 1;
}

// The socket needs SOCKET_OPT_BROADCAST set first, or the kernel refuses the broadcast
// destination. Returns the number of bytes sent.
int Socket_Sendton(int sock, const void *data, int len, const char *ifname, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // An interface without a broadcast address answers all ones: 255.255.255.255.
  to.sin_addr.s_addr = net_get_bcast(ifname);
  ssize_t n = sendto(sock, data, size_t(len < 0 ? 0 : len), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&to),
                     sizeof(to));
  if (n < 0) {
    LOG_E("sendto(): nSocket=%d, errno[0x%x]", sock, errno);
    return 0;
  }
  return int(n);
}
