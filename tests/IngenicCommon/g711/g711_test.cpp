// The G.711 converters against the segment tables of the standard (ITU-T
// G.711, tables 1 and 2): the expected code and reconstruction of every
// 16-bit sample are derived here from each law's segments (lower decision
// value and step on the law's own scale), independently of the converters.
#include "g711.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

namespace {

struct Segment {
  int lower;  // first decision value of the segment, on the law's scale
  int step;   // interval width within the segment
};

struct Law {
  const char *name;
  Segment seg[8];
  int top;    // decision value above which the largest code is sent
  int shift;  // 16-bit sample -> law scale: drop this many low bits
  // Code of a positive / negative sample of segment s, interval k.
  uint8_t (*code)(bool positive, int s, int k);
  // Magnitude of a 16-bit sample as the law takes it.
  int (*magnitude)(int x);
};

// A-law: 12-bit magnitudes (the 13-bit scale with its sign), segments 0 and
// 1 both in steps of 2; even bits inverted, sign bit 1 for positive.
// Negative samples count in one's complement (-x - 1), as in the
// standard's reference software.
const Law kAlaw{"A-law",
                {{0, 2}, {32, 2}, {64, 4}, {128, 8}, {256, 16}, {512, 32}, {1024, 64}, {2048, 128}},
                4096,
                3,
                [](bool positive, int s, int k) { return uint8_t(((positive ? 0x80 : 0) | s << 4 | k) ^ 0x55); },
                [](int x) { return x >= 0 ? x : -x - 1; }};

// mu-law: 13-bit magnitudes (the 14-bit scale with its sign); segment 0
// starts with a half interval (0 .. 1), so its intervals of 2 begin at -1;
// every bit inverted, sign bit 1 for positive (so +0 is 0xFF).
const Law kUlaw{"mu-law",
                {{-1, 2}, {31, 4}, {95, 8}, {223, 16}, {479, 32}, {991, 64}, {2015, 128}, {4063, 256}},
                8159,
                2,
                [](bool positive, int s, int k) { return uint8_t((positive ? 0xFF : 0x7F) - (s << 4 | k)); },
                [](int x) { return std::abs(x); }};

struct Expected {
  uint8_t code;
  int16_t pcm;  // the decoder's output for that code
};

Expected expected(const Law &law, int x) {
  const int m = law.magnitude(x) >> law.shift;
  int s = 7;
  int k = 15;
  if (m < law.top) {
    while (s > 0 && m < law.seg[s].lower) --s;
    k = (m - law.seg[s].lower) / law.seg[s].step;
  }
  const Segment &g = law.seg[s];
  const int value = (g.lower + k * g.step + g.step / 2) << law.shift;
  return {law.code(x >= 0, s, k), int16_t(x >= 0 ? value : -value)};
}

struct Converter {
  const Law *law;
  uint8_t (*encode)(int16_t);
  int16_t (*decode)(uint8_t);
  int (*encode_all)(const int16_t *, uint8_t *, int);
  int (*decode_all)(const uint8_t *, int16_t *, int);
};

const Converter kConverters[] = {
    {&kAlaw, g711_alaw_encode, g711_alaw_decode, MY_Audio_PCM2G711a, MY_Audio_G711a2PCM},
    {&kUlaw, g711_ulaw_encode, g711_ulaw_decode, MY_Audio_PCM2G711u, MY_Audio_G711u2PCM},
};

void PrintTo(const Converter &c, std::ostream *os) { *os << c.law->name; }

class G711 : public ::testing::TestWithParam<Converter> {};

TEST_P(G711, EverySampleEncodesAndComesBackAsTheTablesSay) {
  const Converter &c = GetParam();
  int wrong_codes = 0;
  int wrong_pcm = 0;
  for (int x = -32768; x <= 32767; ++x) {
    const Expected want = expected(*c.law, x);
    const uint8_t code = c.encode(int16_t(x));
    if (code != want.code && ++wrong_codes <= 5) ADD_FAILURE() << c.law->name << " of " << x << ": " << int(code)
                                                               << ", the tables give " << int(want.code);
    const int16_t back = c.decode(code);
    if (back != want.pcm && ++wrong_pcm <= 5) ADD_FAILURE() << c.law->name << " round trip of " << x << ": " << back
                                                            << ", the tables give " << want.pcm;
  }
  EXPECT_EQ(wrong_codes, 0);
  EXPECT_EQ(wrong_pcm, 0);
}

// Each code decodes to the middle of its own interval, which encodes back to
// the same code (mu-law's negative zero, 0x7F, comes back as +0, 0xFF).
TEST_P(G711, EveryCodeIsTheMiddleOfItsInterval) {
  const Converter &c = GetParam();
  for (int code = 0; code < 256; ++code) {
    const int16_t pcm = c.decode(uint8_t(code));
    const uint8_t again = c.encode(pcm);
    if (c.law == &kUlaw && code == 0x7F) {
      EXPECT_EQ(pcm, 0);
      EXPECT_EQ(again, 0xFF);
      continue;
    }
    EXPECT_EQ(again, code) << c.law->name << " code " << code << " decodes to " << pcm;
    EXPECT_EQ(expected(*c.law, pcm).pcm, pcm) << c.law->name << " code " << code;
  }
}

TEST_P(G711, BufferCallsCountAndRefuseMissingBuffers) {
  const Converter &c = GetParam();
  const std::vector<int16_t> pcm = {0, 1000, -1000, 32767, -32768};
  std::vector<uint8_t> codes(pcm.size(), 0xEE);
  // An odd byte count covers only the whole samples.
  EXPECT_EQ(c.encode_all(pcm.data(), codes.data(), int(pcm.size() * 2 - 1)), int(pcm.size() - 1));
  EXPECT_EQ(codes.back(), 0xEE);
  EXPECT_EQ(c.encode_all(pcm.data(), codes.data(), int(pcm.size() * 2)), int(pcm.size()));
  for (size_t i = 0; i < pcm.size(); ++i) EXPECT_EQ(codes[i], expected(*c.law, pcm[i]).code);
  std::vector<int16_t> back(pcm.size(), 7);
  EXPECT_EQ(c.decode_all(codes.data(), back.data(), int(codes.size())), int(codes.size() * 2));
  for (size_t i = 0; i < pcm.size(); ++i) EXPECT_EQ(back[i], c.decode(codes[i]));

  EXPECT_EQ(c.encode_all(nullptr, codes.data(), 10), -1);
  EXPECT_EQ(c.encode_all(pcm.data(), nullptr, 10), -1);
  EXPECT_EQ(c.decode_all(nullptr, back.data(), 5), -1);
  EXPECT_EQ(c.decode_all(codes.data(), nullptr, 5), -1);
  EXPECT_EQ(c.encode_all(pcm.data(), codes.data(), 0), 0);
  EXPECT_EQ(c.decode_all(codes.data(), back.data(), 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Laws, G711, ::testing::ValuesIn(kConverters),
                         [](const auto &info) { return info.param.law == &kAlaw ? "Alaw" : "Ulaw"; });

TEST(G711Codes, KnownValues) {
  struct Case {
    uint8_t (*encode)(int16_t);
    int16_t pcm;
    uint8_t code;
  };
  const Case cases[] = {
      {g711_alaw_encode, 0, 0xD5},
      {g711_ulaw_encode, 0, 0xFF},
      {g711_ulaw_encode, 32767, 0x80},
      {g711_ulaw_encode, -32768, 0x00},
      {g711_alaw_encode, 32767, 0xAA},
      {g711_alaw_encode, -32768, 0x2A},
  };
  for (const Case &c : cases) EXPECT_EQ(c.encode(c.pcm), c.code) << c.pcm;
}

}  // namespace
