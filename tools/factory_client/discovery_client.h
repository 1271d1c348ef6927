#pragma once
// The factory tool's side of LAN discovery: requests to UDP port 8628 and the
// cameras' replies, broadcast to UDP port 8629.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "discovery_packet.h"

namespace factory_client {

// A request record: code and text, and for set-information the credentials.
// short_form gives only its first 28 bytes.
std::vector<uint8_t> discovery_request(int32_t code, const char *text, bool short_form,
                                       const std::string &user = "", const std::string &password = "");

// A socket bound to any address at port 8629 (address reuse on, so several
// listeners may share it), reporting each datagram's destination. -1 on
// failure.
int discovery_listen();

// Sends bytes to host (IPv4 text, may be a broadcast address) at port 8628
// from the socket (broadcast allowed). false on failure.
bool discovery_send(int sock, const std::string &host, const std::vector<uint8_t> &bytes);

struct discovery_reply {
  int length = 0;           // bytes of the datagram
  DiscoveryPacket packet{}; // its first 1088 bytes
  std::string destination;  // the address it was sent to (dotted text)
};

// The next datagram on a discovery_listen socket within wait, or nothing.
std::optional<discovery_reply> discovery_wait(int sock, std::chrono::milliseconds wait);

}  // namespace factory_client
