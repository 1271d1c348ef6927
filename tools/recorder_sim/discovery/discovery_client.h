#pragma once
// The recorder's discovery request: request datagrams to a camera's discovery
// port (an address, or a broadcast address) from a socket of its own, then the
// replies that come back, each with the address it was sent to (the
// requester's own, or the broadcast).
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace camd::recsim {

struct DiscoveryReply {
  std::string from;  // the camera's address
  std::string to;    // where the camera sent it (the requester's address or 255.255.255.255)
  std::string ip;    // the camera's Wi-Fi address ("" without one)
  std::string mac;   // the camera's Wi-Fi MAC text
};

class DiscoveryRequester {
 public:
  // A UDP socket on any free port that may send broadcasts.
  DiscoveryRequester();
  ~DiscoveryRequester();
  DiscoveryRequester(const DiscoveryRequester &) = delete;
  DiscoveryRequester &operator=(const DiscoveryRequester &) = delete;

  // Why the socket cannot be used (nullopt: it can).
  const std::optional<std::string> &error() const { return error_; }
  // Sends the request to target:port (port 0: the discovery port). An error
  // text when it cannot be sent.
  std::optional<std::string> send_request(const std::string &target, uint16_t port = 0);
  // The same with any datagram (an empty one too).
  std::optional<std::string> send(const std::string &target, std::span<const uint8_t> datagram, uint16_t port = 0);
  // The replies that come until count of them have come in all or limit has
  // passed. Datagrams that are not replies are left out.
  std::vector<DiscoveryReply> collect(size_t count, std::chrono::milliseconds limit);

 private:
  bool receive(std::vector<DiscoveryReply> *replies);

  int fd_ = -1;
  std::optional<std::string> error_;
};

// One request to target and the replies that come within wait.
std::optional<std::string> discover(const std::string &target, std::chrono::milliseconds wait,
                                    std::vector<DiscoveryReply> *replies);
std::string describe(const DiscoveryReply &r);

}  // namespace camd::recsim
