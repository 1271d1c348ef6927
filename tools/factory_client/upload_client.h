#pragma once
// The factory tool's side of the firmware upload (TCP port 3000): the image
// cut into numbered packets behind their 144-byte heads, with packet loss,
// repeats and stalls on request for tests.
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "upgrade_packet.h"

namespace factory_client {

// One packet: the head (total, length = head + data unless length_field >= 0
// overrides it, sequence, file name cut to 127 characters) and the data.
std::vector<uint8_t> upload_packet(int32_t total, int32_t sequence, const std::string &file_name,
                                   const uint8_t *data, int len, int32_t length_field = -1);

struct upload_options {
  int packet_data = 32768;  // data bytes per packet (at most 36864)
  std::set<int> lose;       // packet indexes (0 = first) not sent
  std::set<int> repeat;     // packet indexes sent twice in a row
  int stall_before = -1;    // packet index before which the sender pauses
  std::chrono::milliseconds stall{0};
  // How long to wait for the answer after the last packet.
  std::chrono::milliseconds answer_wait{std::chrono::seconds(10)};
};

struct upload_result {
  bool connected = false;
  bool sent = false;       // every packet went out
  std::string answer;      // the camera's text ("" when none came)
  bool closed = false;     // the camera closed the connection within the wait
};

// Connects to host:port (IPv4 text), or -1.
int upload_connect(const std::string &host, uint16_t port);
// Sends all bytes; false when the connection failed.
bool upload_send(int sock, const std::vector<uint8_t> &bytes);
// Collects what the camera sends until it closes or wait passes; *closed
// tells which.
std::string upload_read_answer(int sock, std::chrono::milliseconds wait, bool *closed);

// Sends the packets of image on an open connection (see upload_image); false
// when the connection failed.
bool upload_packets(int sock, const std::string &file_name, const std::vector<uint8_t> &image,
                    const upload_options &opt = {});

// Uploads image under file_name: packet 0 first, 0xFFFF last, 1, 2, ... in
// between (an image that fits one packet goes as a first packet and a last
// packet holding its final byte). Packet indexes of the options count from 0.
upload_result upload_image(const std::string &host, uint16_t port, const std::string &file_name,
                           const std::vector<uint8_t> &image, const upload_options &opt = {});

}  // namespace factory_client
