// Reassembly of the camera's packets from the chunks of one RF channel.
#include "chunk_assembler.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/rf_api.h"
#include "chunk_head.h"

namespace camd::recsim {
namespace {

using Bytes = std::vector<uint8_t>;

// The bytes step by 7 modulo 256, so bytes 730 apart always differ (by 246): a chunk copied to a
// wrong offset shows up when the packets are compared. The salt keeps packets of equal length
// apart.
Bytes packet_of(size_t len, uint8_t salt) {
  Bytes p(len);
  for (size_t i = 0; i < len; ++i) p[i] = uint8_t(i * 7 + salt);
  return p;
}

// The chunks the camera sends for packet number seq.
std::vector<Bytes> chunks_of(const Bytes &packet, uint32_t seq) {
  std::vector<Bytes> out;
  const uint32_t n = rf_chunk_count(uint32_t(packet.size()));
  for (uint32_t i = 0; i < n; ++i) {
    // Every chunk but the last is full. 1461 bytes give offsets 0, 730 and 1460 with lengths 730,
    // 730 and 1.
    const uint32_t off = i * RF_CHUNK_DATA_LEN;
    const uint32_t len = std::min<uint32_t>(RF_CHUNK_DATA_LEN, uint32_t(packet.size()) - off);
    Bytes c(RF_CHUNK_HEAD_LEN + len);
    // The CRC covers this chunk's data only, not its head, so a head can be rewritten later
    // without making the CRC wrong.
    rf_chunk_head_write(c.data(), {seq, n, off, len, qv_calc_crc32(packet.data() + off, int(len))});
    std::copy(packet.begin() + off, packet.begin() + off + len, c.begin() + RF_CHUNK_HEAD_LEN);
    out.push_back(std::move(c));
  }
  return out;
}

TEST(ChunkAssemblerTest, GivesBackEachPacketWholeInAnyOrderOfItsChunks) {
  struct Case {
    size_t len;
    std::vector<size_t> order;  // chunk indices as sent (repeats are resends)
    uint64_t resends;
  };
  const Case cases[] = {
      {14, {0}, 0},
      {1460, {0, 1}, 0},
      {1461, {0, 1, 2}, 0},
      {1461, {0, 2, 1}, 1},           // chunk 1 lost, then resent
      {2200, {0, 1, 1, 3, 2}, 2},  // a repeat whose acknowledgement was lost, a fill-in
  };
  uint32_t seq = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.len);
    ChunkAssembler a;
    // The salt and the chunk heads must use the same seq, so it is advanced only in the next line.
    Bytes packet = packet_of(c.len, uint8_t(seq));
    auto chunks = chunks_of(packet, seq++);
    std::optional<Bytes> out;
    for (size_t i : c.order) {
      ASSERT_LT(i, chunks.size());
      // Looks at the result of the previous add, before it is overwritten; the result of the last
      // add is checked after the loop.
      EXPECT_FALSE(out.has_value()) << "handed on before its last chunk";
      out = a.add(chunks[i]);
    }
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, packet);
    EXPECT_EQ(a.counters().packets, 1u);
    EXPECT_EQ(a.counters().resends, c.resends);
    EXPECT_EQ(a.counters().packets_lost, 0u);
  }
}

TEST(ChunkAssemblerTest, DropsChunksWhoseHeadOrCrcIsWrong) {
  Bytes packet = packet_of(1461, 3);
  auto good = chunks_of(packet, 9);
  // Changes only the head of a good chunk. Data and CRC still match, so the chunk can be refused
  // for its head alone and must count as malformed, not as a CRC error.
  auto with_head = [&](size_t i, auto change) {
    Bytes c = good[i];
    rf_chunk_head_t h = rf_chunk_head_read(c.data());
    change(h);
    rf_chunk_head_write(c.data(), h);
    return c;
  };
  struct Case {
    const char *what;
    Bytes chunk;
    bool crc;
  };
  // One flipped bit in the data under an intact head: this chunk must reach the CRC check.
  Bytes flipped = good[1];
  flipped.back() ^= 0x40;
  const Case cases[] = {
      {"shorter than a head", Bytes(19, 0), false},
      {"no chunks", with_head(0, [](rf_chunk_head_t &h) { h.chunk_count = 0; }), false},
      {"too many chunks", with_head(0, [](rf_chunk_head_t &h) { h.chunk_count = 0x7FFFFFFF; }), false},
      {"offset between chunks", with_head(1, [](rf_chunk_head_t &h) { h.offset = 731; }), false},
      {"offset past the packet", with_head(1, [](rf_chunk_head_t &h) { h.offset = 730 * 3; }), false},
      {"length not the bytes", with_head(1, [](rf_chunk_head_t &h) { h.length = 729; }), false},
      {"short chunk before the last", with_head(2, [](rf_chunk_head_t &h) { h.offset = 730; }), false},
      {"bytes changed", flipped, true},
  };
  // One assembler takes all the cases, so the counters are running totals, and each bad chunk may
  // raise just one of them. It also carries what the bad chunks left behind into the final check.
  ChunkAssembler a;
  uint64_t malformed = 0, crc = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(a.add(c.chunk).has_value());
    (c.crc ? crc : malformed) += 1;
    EXPECT_EQ(a.counters().malformed, malformed);
    EXPECT_EQ(a.counters().crc_errors, crc);
  }
  // The packet still comes together from its good chunks.
  std::optional<Bytes> out;
  // These chunks bear the same seq, 9, as most of the refused ones. Had a refused chunk been
  // marked as received or its bytes kept, the packet would end early or differ. Only the last
  // add's result is kept.
  for (const Bytes &c : good) out = a.add(c);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, packet);
}

TEST(ChunkAssemblerTest, CountsAPacketLeftIncompleteAndIgnoresLateRepeats) {
  ChunkAssembler a;
  // 2000 bytes make three chunks and 800 make two, so the first packet lacks its middle chunk.
  Bytes first = packet_of(2000, 1), second = packet_of(800, 2);
  auto c1 = chunks_of(first, 4), c2 = chunks_of(second, 5);
  EXPECT_FALSE(a.add(c1[0]).has_value());
  EXPECT_FALSE(a.add(c1[2]).has_value());  // chunk 1 never comes: the camera gave it up
  // A chunk with a new seq makes the assembler give up the unfinished packet 4 and begin packet 5.
  EXPECT_FALSE(a.add(c2[0]).has_value());
  auto out = a.add(c2[1]);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, second);
  EXPECT_EQ(a.counters().packets_lost, 1u);
  // A repeat of the packet just handed on is not a new packet.
  EXPECT_FALSE(a.add(c2[1]).has_value());
  // The repeat must neither hand packet 5 on twice nor open it again as a packet that would later
  // count as lost.
  EXPECT_EQ(a.counters().packets, 1u);
  EXPECT_EQ(a.counters().packets_lost, 1u);
}

}  // namespace
}  // namespace camd::recsim
