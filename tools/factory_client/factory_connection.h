#pragma once
// One TCP connection to the camera's factory command server, message framed.
#include <chrono>
#include <optional>
#include <string>

#include "factory_message.h"

namespace camd::factory {

using Millis = std::chrono::milliseconds;

class FactoryConnection {
 public:
  FactoryConnection() = default;
  ~FactoryConnection();
  FactoryConnection(const FactoryConnection &) = delete;
  FactoryConnection &operator=(const FactoryConnection &) = delete;

  // Connects to host:port (IPv4 address text). false on failure.
  bool connect(const std::string &host, int port, Millis limit = Millis(3000));
  void close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Writes bytes as they are (whole messages or anything else). false when
  // the connection is gone.
  bool send_raw(const std::string &bytes);
  bool send(const FactoryMessage &m) { return send_raw(encode(m)); }

  // The next whole message within limit. Nothing on time-out, on a message
  // that is not well formed, or when the connection has ended (closed()).
  std::optional<FactoryMessage> receive(Millis limit);
  // The camera has closed the connection (seen by a receive).
  bool closed() const { return closed_; }
  // Waits up to limit for the camera to close the connection, reading and
  // dropping anything it sends meanwhile. true when it did.
  bool wait_closed(Millis limit);

 private:
  // Reads exactly n bytes into out before deadline.
  bool read_exact(std::string &out, size_t n, std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  bool closed_ = false;
  std::string pending_;  // bytes of a message not yet complete
};

}  // namespace camd::factory
