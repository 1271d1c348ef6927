// Inner parts of the media stand-in: NAL unit splitting, the circular stream
// buffer and the bind graph's checks.
#include <gtest/gtest.h>

#include "bind_graph.h"
#include "nal_units.h"
#include "stream_buffer.h"

namespace imp_host {
namespace {

TEST(NalUnits, SplitsThreeAndFourByteStartCodes) {
  // Offsets and lengths count the start code, and the extra zero of a four-byte code belongs to
  // the unit it opens: the units cover bytes 0-6, 7-11 and 12-19, so the second is 5 long, not 6.
  // H.264 keeps the type in the low five bits: 0x67 gives 7.
  const std::vector<uint8_t> bytes = {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0, 0, 1, 0x65, 4, 5, 6};
  auto units = split_annexb(bytes.data(), bytes.size(), false);
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].type, 7);
  EXPECT_EQ(units[0].offset, 0u);
  EXPECT_EQ(units[0].length, 7u);
  EXPECT_EQ(units[1].type, 8);
  EXPECT_EQ(units[1].offset, 7u);
  EXPECT_EQ(units[1].length, 5u);
  EXPECT_EQ(units[2].type, 5);
  EXPECT_EQ(units[2].offset, 12u);
  EXPECT_EQ(units[2].length, 8u);
  // H.265 keeps the type in bits 1 to 6 of the first header byte: 0x40 >> 1 is 32, 0x02 >> 1 is 1.
  const std::vector<uint8_t> hevc = {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x02, 1, 9};
  auto h = split_annexb(hevc.data(), hevc.size(), true);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].type, 32);
  EXPECT_EQ(h[1].type, 1);
}

EncodedPicture picture(size_t size, uint8_t fill) {
  EncodedPicture p;
  p.bytes.assign(size, fill);
  // The first four bytes become a start code, so size must be at least 4; nothing checks it.
  p.bytes[0] = p.bytes[1] = p.bytes[2] = 0;
  p.bytes[3] = 1;
  p.units = {{0, size, 1}};
  return p;
}

std::vector<uint8_t> read_back(const IMPEncoderStream &s) {
  std::vector<uint8_t> out;
  const auto *base = reinterpret_cast<const uint8_t *>(s.virAddr);
  for (uint32_t i = 0; i < s.packCount; ++i) {
    const IMPEncoderPack &p = s.pack[i];
    // A pack may run over the end of the ring: at offset 80 of 100, byte k = 20 is read from
    // position 0.
    for (uint32_t k = 0; k < p.length; ++k) out.push_back(base[(p.offset + k) % s.streamSize]);
  }
  return out;
}

TEST(StreamBuffer, PicturesWrapAndComeBackWhole) {
  StreamBuffer buf(100, false, false);
  IMPEncoderStream s;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(buf.put(picture(40, static_cast<uint8_t>(0x10 + i)), static_cast<uint32_t>(i)));
    ASSERT_EQ(buf.get(&s), 0);
    EXPECT_EQ(s.seq, static_cast<uint32_t>(i));
    EXPECT_EQ(s.streamSize, 100u);
    // The offsets run 0, 40, 80, 20, 60, so the third picture is split, 20 bytes at each end.
    // Without the release in each round the third would not fit (120 of 100 bytes).
    EXPECT_EQ(s.pack[0].offset, static_cast<uint32_t>(i * 40 % 100));
    EXPECT_EQ(read_back(s), picture(40, static_cast<uint8_t>(0x10 + i)).bytes);
    ASSERT_EQ(buf.release(&s), 0);
  }
}

TEST(StreamBuffer, FullBufferRefusesPictures) {
  StreamBuffer buf(100, false, false);
  buf.set_max_pictures(2);
  ASSERT_TRUE(buf.put(picture(60, 1), 0));
  EXPECT_FALSE(buf.put(picture(60, 2), 1)) << "no room for the bytes";
  ASSERT_TRUE(buf.put(picture(30, 3), 1));
  EXPECT_FALSE(buf.has_slot());
  // 90 of 100 bytes are taken, so 5 more would fit: only the limit of two pictures refuses this
  // one.
  EXPECT_FALSE(buf.put(picture(5, 4), 2)) << "no stream slot left";
  IMPEncoderStream s;
  ASSERT_EQ(buf.get(&s), 0);
  ASSERT_EQ(buf.release(&s), 0);
  // The release leaves 30 bytes and one picture, so 60 more bytes fit again.
  EXPECT_TRUE(buf.put(picture(60, 5), 2));
}

TEST(StreamBuffer, NothingWaitingGetFails) {
  StreamBuffer buf(100, false, false);
  IMPEncoderStream s;
  EXPECT_EQ(buf.get(&s), -1);
  EXPECT_EQ(buf.release(&s), -1);
}

TEST(StreamBuffer, SeparatePicturesDropTheOldestWaiting) {
  StreamBuffer buf(0, true, false);
  buf.set_max_pictures(1);
  ASSERT_TRUE(buf.put(picture(30, 1), 0));
  // The single slot is taken, so the waiting picture has to go before the next put.
  ASSERT_TRUE(buf.drop_oldest_waiting());
  ASSERT_TRUE(buf.put(picture(50, 2), 1));
  IMPEncoderStream s;
  ASSERT_EQ(buf.get(&s), 0);
  EXPECT_EQ(s.seq, 1u);
  // Each picture has a buffer of its own here: the stream size is that of the picture and its pack
  // starts at 0.
  EXPECT_EQ(s.streamSize, 50u);
  EXPECT_EQ(s.pack[0].offset, 0u);
  EXPECT_FALSE(buf.drop_oldest_waiting()) << "a picture handed out is never dropped";
}

}  // namespace
}  // namespace imp_host
