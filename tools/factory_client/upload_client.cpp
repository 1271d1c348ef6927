// Firmware upload from the factory tool's side.
#include "upload_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace factory_client {

// A negative length_field means the true length: with 32768 data bytes and the 144-byte head that
// is 32912. Zero or more goes into the head as given, while the bytes really sent stay the same.
std::vector<uint8_t> upload_packet(int32_t total, int32_t sequence, const std::string &file_name,
                                   const uint8_t *data, int len, int32_t length_field) {
  UpgradePacketHead head{};
  head.total_size = total;
  head.packet_len = length_field >= 0 ? length_field : UPGRADE_HEAD_LEN + len;
  head.sequence = sequence;
  // The head starts zeroed and the copy stops one byte short of the field, so the name always ends
  // in a zero byte.
  std::memcpy(head.file_name, file_name.data(), std::min(file_name.size(), sizeof head.file_name - 1));
  std::vector<uint8_t> out(sizeof head + static_cast<size_t>(len));
  std::memcpy(out.data(), &head, sizeof head);
  if (len > 0) std::memcpy(out.data() + sizeof head, data, static_cast<size_t>(len));
  return out;
}

int upload_connect(const std::string &host, uint16_t port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  // inet_pton takes dotted IPv4 text only, so a host name fails here just like a refused
  // connection, and the socket is closed in both cases.
  if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 ||
      ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

bool upload_send(int sock, const std::vector<uint8_t> &bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a broken connection
    // into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(sock, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

std::string upload_read_answer(int sock, std::chrono::milliseconds wait, bool *closed) {
  std::string out;
  // One deadline covers the whole answer, which may come in several pieces. Text alone does not
  // end the loop, so a camera that answers but keeps the connection open costs the full wait.
  auto end = std::chrono::steady_clock::now() + wait;
  *closed = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd p{sock, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
    char buf[256];
    ssize_t n = ::recv(sock, buf, sizeof buf, 0);
    // An orderly close (0) and a receive error (-1) are both reported as closed; text collected
    // before is kept.
    if (n <= 0) {
      *closed = true;
      return out;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

bool upload_packets(int sock, const std::string &file_name, const std::vector<uint8_t> &image,
                    const upload_options &opt) {
  const int total = static_cast<int>(image.size());
  // The lower bound of 1 matters: a step of 0 would never advance the loop below.
  const int step = std::clamp(opt.packet_data, 1, UPGRADE_DATA_MAX);
  // Pieces: the last one always exists and holds at least one byte.
  std::vector<std::pair<int, int>> pieces;  // offset, length
  for (int off = 0; off < total; off += step) pieces.push_back({off, std::min(step, total - off)});
  // A lone piece gives up its final byte so that there is both a first and a last packet: 100
  // bytes go out as 99 and 1.
  if (pieces.size() == 1 && total > 1) {
    pieces[0].second = total - 1;
    pieces.push_back({total - 1, 1});
  }
  int32_t middle = 0;
  for (size_t i = 0; i < pieces.size(); i++) {
    int32_t seq;
    if (i == 0) {
      seq = UPGRADE_SEQ_FIRST;
    } else if (i + 1 == pieces.size()) {
      seq = UPGRADE_SEQ_LAST;
    } else {
      // Middle numbers run from 1 and return to 1 on reaching the last marker, so no middle packet
      // can be mistaken for the end of the image.
      if (++middle == UPGRADE_SEQ_LAST) middle = 1;
      seq = middle;
    }
    if (static_cast<int>(i) == opt.stall_before) std::this_thread::sleep_for(opt.stall);
    // The sequence number was already taken above, so a lost packet leaves a gap in the numbering.
    // A stall set for the same index still happens.
    if (opt.lose.count(static_cast<int>(i)) != 0) continue;
    auto bytes = upload_packet(total, seq, file_name, image.data() + pieces[i].first, pieces[i].second);
    if (!upload_send(sock, bytes)) return false;
    if (opt.repeat.count(static_cast<int>(i)) != 0 && !upload_send(sock, bytes)) return false;
  }
  return true;
}

upload_result upload_image(const std::string &host, uint16_t port, const std::string &file_name,
                           const std::vector<uint8_t> &image, const upload_options &opt) {
  upload_result r;
  int sock = upload_connect(host, port);
  if (sock < 0) return r;
  r.connected = true;
  r.sent = upload_packets(sock, file_name, image, opt);
  // The answer is read even when sending failed, so text the camera sent before breaking off can
  // still be picked up.
  r.answer = upload_read_answer(sock, opt.answer_wait, &r.closed);
  ::close(sock);
  return r;
}

}  // namespace factory_client
