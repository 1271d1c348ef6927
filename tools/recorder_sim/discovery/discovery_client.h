#pragma once
// The recorder's discovery request: one request datagram to a camera's
// discovery port (an address, or a broadcast address), then every reply that
// comes within the wait, each with the address it was sent to (the
// requester's own, or the broadcast).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace camd::recsim {

struct DiscoveryReply {
  std::string from;  // the camera's address
  std::string to;    // where the camera sent it (this socket's address or 255.255.255.255)
  std::string ip;    // the camera's Wi-Fi address ("" without one)
  std::string mac;   // the camera's Wi-Fi MAC text
};

// Sends the request to target, port 10001 unless port is given, and collects
// the replies for wait. An error text when the socket cannot be made or the
// request not sent. Datagrams that are not replies are left out.
std::optional<std::string> discover(const std::string &target, std::chrono::milliseconds wait,
                                    std::vector<DiscoveryReply> *replies, uint16_t port = 0);
std::string describe(const DiscoveryReply &r);

}  // namespace camd::recsim
