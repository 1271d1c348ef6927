/*
 * Moves whole messages over a blocking TCP socket, using poll to keep reads within a deadline.
 * receive asks read_exact for the head, then for head and body together, and both calls fill
 * pending_. Bytes of an unfinished message stay there after a time-out, so the next receive
 * resumes where this one stopped. closed_ is set when a read finds the connection ended or broken,
 * and a new successful connect clears it.
 */
#include "factory_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace camd::factory {

namespace {

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now()).count();
  // Never negative, because poll would then wait without limit.
  return left < 0 ? 0 : int(left);
}

}  // namespace

FactoryConnection::~FactoryConnection() { close(); }

bool FactoryConnection::connect(const std::string &host, int port, Millis limit) {
  close();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The server may not listen yet: try again until the limit.
  while (true) {
    // Each try takes a new socket, since one whose connect failed cannot be relied on for another.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
      fd_ = fd;
      closed_ = false;
      pending_.clear();
      return true;
    }
    ::close(fd);
    // Checked after the attempt, so even a zero limit gets one try.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(50000);
  }
}

void FactoryConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  // Marks the descriptor as gone, so a second close, or the destructor after it, does nothing.
  fd_ = -1;
}

bool FactoryConnection::send_raw(const std::string &bytes) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that would
    // end the process. send may take only part, hence the loop.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return fd_ >= 0;
}

bool FactoryConnection::read_exact(std::string &out, size_t n, std::chrono::steady_clock::time_point deadline) {
  char buf[65536];
  while (pending_.size() < n) {
    pollfd p{fd_, POLLIN, 0};
    int rc = poll(&p, 1, remaining_ms(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    // Never asks for more than is missing, so no bytes of the next message get into pending_.
    size_t want = n - pending_.size();
    ssize_t got = recv(fd_, buf, want < sizeof buf ? want : sizeof buf, 0);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      closed_ = true;
      return false;
    }
    if (got > 0) pending_.append(buf, size_t(got));
  }
  // Copies without removing. For a 20-byte body receive asks for 14 bytes, then for 34, and the
  // second call reads just the 20 still missing.
  out = pending_.substr(0, n);
  return true;
}

std::optional<FactoryMessage> FactoryConnection::receive(Millis limit) {
  if (fd_ < 0 || closed_) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string head;
  if (!read_exact(head, kHeadBytes, deadline)) return std::nullopt;
  std::optional<int> body_len = head_body_len(head);
  if (!body_len) {
    pending_.clear();
    return std::nullopt;
  }
  std::string whole;
  // A message once begun is read to its end, given the time it needs.
  auto body_deadline = std::max(deadline, std::chrono::steady_clock::now() + Millis(5000));
  if (!read_exact(whole, size_t(kHeadBytes + *body_len), body_deadline)) return std::nullopt;
  pending_.clear();
  return decode(whole);
}

bool FactoryConnection::wait_closed(Millis limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  while (!closed_ && fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    int rc = poll(&p, 1, remaining_ms(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    ssize_t got = recv(fd_, buf, sizeof buf, 0);
    // A reset counts as closed too, not just an orderly end.
    if (got == 0 || (got < 0 && errno != EINTR)) closed_ = true;
  }
  return closed_;
}

}  // namespace camd::factory
