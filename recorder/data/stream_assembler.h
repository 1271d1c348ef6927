#pragma once
// Turns the recorder's byte stream (short messages cut anywhere) back into
// whole packets: looks for the "QORC" magic, keeps partial packets for the
// next piece, and drops garbage, oversized heads and overflowing input. Every
// length comes from the received head and is checked against what is
// buffered before it is used.
#include <cstdint>
#include <functional>
#include <vector>

class StreamAssembler {
 public:
  // Called with each complete packet as a zero-filled 5134-byte element.
  using PacketFn = std::function<void(const uint8_t *element)>;

  StreamAssembler();
  // Appends data and hands out every complete packet.
  void feed(const void *data, int len, const PacketFn &on_packet);
  int buffered() const { return size_; }
  void reset() { size_ = 0; }

 private:
  // One step of the parse loop: false when it is to stop.
  bool parse_one(const PacketFn &on_packet);
  void drop_front(int n);

  std::vector<uint8_t> buf_;
  int size_ = 0;
};
