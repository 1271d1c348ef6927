// Reassembly of the recorder's byte stream: packets cut anywhere, garbage in
// front of a magic, heads that announce more than a packet may carry,
// overflowing input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nvr_data.h"
#include "stream_assembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes packet(uint8_t type, const std::string &payload, uint32_t announced) {
  Bytes p = {'Q', 'O', 'R', 'C', 1, 0, 0, 0, 0};
  for (int i = 0; i < 4; i++) p.push_back(static_cast<uint8_t>(announced >> (8 * i)));
  p.push_back(type);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}
Bytes packet(uint8_t type, const std::string &payload) {
  return packet(type, payload, static_cast<uint32_t>(payload.size()));
}
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

struct Got {
  uint8_t type;
  std::string payload;
  bool zero_behind;  // the element is zero behind the payload
};

struct Feeder {
  StreamAssembler a;
  std::vector<Got> got;
  void feed(const Bytes &b) {
    a.feed(b.data(), static_cast<int>(b.size()), [this](const uint8_t *e) {
      uint32_t size;
      std::memcpy(&size, e + 9, 4);
      bool zero = true;
      for (int i = OMVEX_MSG_HEAD_LEN + static_cast<int>(size); i < NVR_MSG_ELEMENT_LEN; i++) zero = zero && e[i] == 0;
      got.push_back({e[13], std::string(reinterpret_cast<const char *>(e + 14), size), zero});
    });
  }
};

TEST(StreamAssembler, PacketsCutAnywhereComeOutWhole) {
  Bytes two = join({packet(2, "hello"), packet(4, "beat-beat-beat")});
  // Every cut of two packets into two pieces gives the same two packets.
  for (size_t cut = 0; cut <= two.size(); cut++) {
    Feeder f;
    f.feed(Bytes(two.begin(), two.begin() + cut));
    f.feed(Bytes(two.begin() + cut, two.end()));
    ASSERT_EQ(f.got.size(), 2u) << cut;
    EXPECT_EQ(f.got[0].type, 2);
    EXPECT_EQ(f.got[0].payload, "hello");
    EXPECT_TRUE(f.got[0].zero_behind);
    EXPECT_EQ(f.got[1].type, 4);
    EXPECT_EQ(f.got[1].payload, "beat-beat-beat");
    EXPECT_EQ(f.a.buffered(), 0) << cut;
  }
}

TEST(StreamAssembler, GarbageIsDroppedAndAPartialMagicKept) {
  struct Case {
    const char *name;
    std::vector<Bytes> pieces;
    std::vector<std::string> payloads;
    int left;
  };
  Bytes p = packet(2, "abc");
  Bytes qor = {'Q', 'O', 'R'};
  Bytes rest(p.begin() + 3, p.end());
  const Case cases[] = {
      {"garbage before a magic", {join({Bytes{1, 2, 3, 'Q', 'O', 'X', 9}, p})}, {"abc"}, 0},
      {"garbage only keeps three bytes", {Bytes(100, 0x55)}, {}, 3},
      {"trailing QOR kept", {join({Bytes{7, 7, 7, 7}, qor}), rest}, {"abc"}, 0},
      {"fewer than four bytes wait", {Bytes{'Q', 'O'}, Bytes{'R', 'C'}, Bytes(p.begin() + 4, p.end())}, {"abc"}, 0},
      {"a head cut short waits", {Bytes(p.begin(), p.begin() + 10), Bytes(p.begin() + 10, p.end())}, {"abc"}, 0},
      {"empty payload", {packet(4, "")}, {""}, 0},
  };
  for (const Case &c : cases) {
    Feeder f;
    for (const Bytes &b : c.pieces) f.feed(b);
    std::vector<std::string> got;
    for (const Got &g : f.got) got.push_back(g.payload);
    EXPECT_EQ(got, c.payloads) << c.name;
    EXPECT_EQ(f.a.buffered(), c.left) << c.name;
  }
}

// A head that announces more than the largest payload is refused as soon as
// it is read; the packets behind it come through at once.
TEST(StreamAssembler, OversizedHeadIsRefusedAtOnceAndTheNextMagicFound) {
  Bytes heartbeat = packet(4, "beat");
  struct Case {
    const char *name;
    Bytes stream;
    std::vector<std::string> payloads;
  };
  // Nine stray bytes that begin with a magic: the size is read from the
  // heartbeat behind them.
  Bytes stray = {'Q', 'O', 'R', 'C', 1, 0, 0, 0, 0};
  const Case cases[] = {
      {"5121 announced", join({packet(2, "", 5121), heartbeat}), {"beat"}},
      {"4 GiB announced", join({packet(2, "", 0xFFFFFFFFu), heartbeat}), {"beat"}},
      {"stray bytes then a heartbeat", join({stray, heartbeat}), {"beat"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Feeder f;
    f.feed(c.stream);
    std::vector<std::string> got;
    for (const Got &g : f.got) got.push_back(g.payload);
    EXPECT_EQ(got, c.payloads);
    EXPECT_EQ(f.a.buffered(), 0);
  }
  // The largest payload passes, cut in two as well.
  Feeder f;
  Bytes largest = packet(2, std::string(5120, 'y'));
  f.feed(Bytes(largest.begin(), largest.begin() + 100));
  f.feed(Bytes(largest.begin() + 100, largest.end()));
  f.feed(packet(2, "next"));
  ASSERT_EQ(f.got.size(), 2u);
  EXPECT_EQ(f.got[0].payload.size(), 5120u);
  EXPECT_EQ(f.got[1].payload, "next");
}

TEST(StreamAssembler, OverflowDropsTheBufferAndTheNewData) {
  Feeder f;
  // A packet that waits for the rest of its payload...
  Bytes waiting = packet(2, std::string(5000, 'w'));
  f.feed(Bytes(waiting.begin(), waiting.begin() + 4000));
  EXPECT_EQ(f.a.buffered(), 4000);
  // ...and a piece that does not fit behind it: both are dropped.
  f.feed(Bytes(NVR_MSG_RECV_BUF_LEN - 4000 + 1, 0));
  EXPECT_EQ(f.a.buffered(), 0);
  EXPECT_TRUE(f.got.empty());
  f.feed(packet(5, "block"));
  ASSERT_EQ(f.got.size(), 1u);
  EXPECT_EQ(f.got[0].type, 5);
  // A single piece larger than the buffer is dropped whole.
  f.feed(Bytes(NVR_MSG_RECV_BUF_LEN + 1, 0));
  EXPECT_EQ(f.a.buffered(), 0);
}

}  // namespace
