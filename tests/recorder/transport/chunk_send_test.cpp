// The chunked send against a scripted far end: how packets are cut, when
// acknowledgements are asked for, which chunks go again, and when a packet is
// given up.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "api/rf_api.h"
#include "chunk_send.h"
#include "link_ids.h"
#include "scripted_rf.h"

namespace camd::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes packet(size_t len, uint8_t seed = 1) {
  Bytes b(len);
  for (size_t i = 0; i < len; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return b;
}

std::vector<uint32_t> chunk_indices(const std::vector<SentChunk> &sent) {
  std::vector<uint32_t> out;
  for (auto &c : sent) out.push_back(c.head.offset / RF_CHUNK_DATA_LEN);
  return out;
}

std::vector<int> ack_requests(const std::vector<SentChunk> &sent) {
  std::vector<int> out;
  for (size_t i = 0; i < sent.size(); ++i)
    if (sent[i].need_ack) out.push_back(static_cast<int>(i));
  return out;
}

// The packet as the far end puts it together from the chunks that arrived,
// each checked against its head's CRC.
Bytes reassembled(const std::vector<SentChunk> &sent, size_t len) {
  Bytes out(len);
  for (auto &c : sent) {
    if (!c.arrived) continue;
    EXPECT_EQ(c.head.crc, qv_calc_crc32(c.data.data(), static_cast<int>(c.data.size())));
    EXPECT_EQ(c.head.length, c.data.size());
    EXPECT_LE(c.head.offset + c.head.length, len);
    std::copy(c.data.begin(), c.data.end(), out.begin() + c.head.offset);
  }
  return out;
}

class ChunkSendTest : public ::testing::Test {
 protected:
  void SetUp() override { g_rf_master_id = 0x0B0B0001; }
  ScriptedRf rf;
};

TEST_F(ChunkSendTest, PacketsAreCutIntoChunksOf730Bytes) {
  struct Case {
    size_t len;
    std::vector<uint32_t> lengths;
  };
  const Case cases[] = {
      {14, {14}},
      {730, {730}},
      {1460, {730, 730}},
      {1461, {730, 730, 1}},
      {5134, {730, 730, 730, 730, 730, 730, 730, 24}},
  };
  uint32_t seq = 0;
  size_t first = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.len);
    Bytes p = packet(c.len, static_cast<uint8_t>(c.len));
    QorDev_RfLib_Msg_Send(p.data(), static_cast<int>(p.size()));
    auto all = rf.sent(RF_SEND_KIND_MSG);
    std::vector<SentChunk> sent(all.begin() + static_cast<long>(first), all.end());
    first = all.size();
    ++seq;
    ASSERT_EQ(sent.size(), c.lengths.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      const rf_chunk_head_t &h = sent[i].head;
      EXPECT_EQ(h.frame_seq, seq);
      EXPECT_EQ(h.chunk_count, c.lengths.size());
      EXPECT_EQ(h.offset, i * 730);
      EXPECT_EQ(h.length, c.lengths[i]);
      EXPECT_EQ(sent[i].remote, 0x0B0B0001u);
      // Only the last chunk of the batch asks for acknowledgements.
      EXPECT_EQ(sent[i].need_ack, i + 1 == sent.size());
    }
    EXPECT_EQ(reassembled(sent, c.len), p);
  }
}

TEST_F(ChunkSendTest, EachKindCountsItsOwnPacketsFromOne) {
  Bytes p = packet(20);
  QorDev_RfLib_Video_Send(p.data(), 20);
  QorDev_RfLib_Video_Send(p.data(), 20);
  QorDev_RfLib_Send(RF_SEND_KIND_AUDIO, p.data(), 20);
  QorDev_RfLib_Send(RF_SEND_KIND_MSG, p.data(), 20);
  QorDev_RfLib_Send(RF_SEND_KIND_VIDEO, p.data(), 20);
  QorDev_RfLib_Send(3, p.data(), 20);
  QorDev_RfLib_Send(-1, p.data(), 20);
  std::vector<std::pair<int, uint32_t>> got;
  for (auto &c : rf.sent()) got.emplace_back(c.kind, c.head.frame_seq);
  const std::vector<std::pair<int, uint32_t>> expected = {
      {RF_SEND_KIND_VIDEO, 1}, {RF_SEND_KIND_VIDEO, 2}, {RF_SEND_KIND_AUDIO, 1},
      {RF_SEND_KIND_MSG, 1},   {RF_SEND_KIND_VIDEO, 3},
  };
  EXPECT_EQ(got, expected);
}

TEST_F(ChunkSendTest, HundredChunksAskForAcknowledgementsAfter64AndAtTheEnd) {
  Bytes p = packet(100 * 730);
  QorDev_RfLib_Video_Send(p.data(), static_cast<int>(p.size()));
  auto sent = rf.sent();
  ASSERT_EQ(sent.size(), 100u);
  EXPECT_EQ(ack_requests(sent), (std::vector<int>{63, 99}));
  std::vector<uint32_t> in_order(100);
  std::iota(in_order.begin(), in_order.end(), 0);
  EXPECT_EQ(chunk_indices(sent), in_order);
}

TEST_F(ChunkSendTest, OnlyTheMissingChunksGoAgain) {
  struct Case {
    const char *name;
    int chunks;
    std::vector<int> lost;  // send numbers (from 0) the far end misses
    std::vector<uint32_t> resent;  // chunk indices sent after the first pass
    std::vector<int> acks;         // send numbers with an acknowledgement request
  };
  const Case cases[] = {
      // The chunk sent third-last of a batch: bit 2 clear, it alone goes again.
      {"third last", 10, {7}, {7}, {9, 10}},
      // A loss in each batch: the second batch continues after chunk 99 and
      // wraps to chunk 5; the third holds chunk 70 alone.
      {"two batches", 100, {5, 70}, {5, 70}, {63, 100, 101}},
      // A chunk lost twice goes a third time.
      {"lost twice", 3, {1, 3}, {1, 1}, {2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRf far;
    far.set_loss([&](int n, const rf_chunk_head_t &) {
      return std::find(c.lost.begin(), c.lost.end(), n) != c.lost.end();
    });
    Bytes p = packet(static_cast<size_t>(c.chunks) * 730 - 5);
    QorDev_RfLib_Video_Send(p.data(), static_cast<int>(p.size()));
    auto sent = far.sent();
    ASSERT_EQ(sent.size(), static_cast<size_t>(c.chunks) + c.resent.size());
    auto idx = chunk_indices(sent);
    EXPECT_EQ(std::vector<uint32_t>(idx.begin() + c.chunks, idx.end()), c.resent);
    EXPECT_EQ(ack_requests(sent), c.acks);
    EXPECT_EQ(reassembled(sent, p.size()), p);
  }
}

struct GiveUpCase {
  const char *name;
  int kind;
  size_t len;                // of the packet
  std::vector<int> results;  // then success
  size_t sends;              // calls made
  const char *printed;       // on standard output ("" for nothing)
};

TEST_F(ChunkSendTest, FailedTriesAndGivingUp) {
  const std::vector<int> eleven(11, -161);
  std::vector<int> fail_ok_fail = eleven;
  fail_ok_fail.push_back(ScriptedRf::kSendOk);
  fail_ok_fail.insert(fail_ok_fail.end(), eleven.begin(), eleven.end());
  const GiveUpCase cases[] = {
      {"video, twelve not acknowledged", RF_SEND_KIND_VIDEO, 100, std::vector<int>(13, -161), 12, "send error\n"},
      {"video, eleven not acknowledged", RF_SEND_KIND_VIDEO, 100, eleven, 12, ""},
      // Two chunks: eleven failures, chunk 1 acknowledged, eleven failures of
      // chunk 0, then it too: a success between resets the count.
      {"a success resets the count", RF_SEND_KIND_VIDEO, 1000, fail_ok_fail, 24, ""},
      {"video, hard failure", RF_SEND_KIND_VIDEO, 100, {-22}, 1, "Failed to send video packet, error -22\n"},
      {"audio, hard failure", RF_SEND_KIND_AUDIO, 100, {-110}, 1, "Failed to send audio packet, error -110\n"},
      {"audio, 0 is a success", RF_SEND_KIND_AUDIO, 100, {0}, 1, ""},
      {"message, 0 is a failed try", RF_SEND_KIND_MSG, 100, std::vector<int>(12, 0), 12, "send error\n"},
      {"message, any error is a failed try", RF_SEND_KIND_MSG, 100, {-22, -110, -11}, 4, ""},
  };
  for (const GiveUpCase &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRf far;
    far.script(c.kind, c.results);
    Bytes p = packet(c.len);
    testing::internal::CaptureStdout();
    QorDev_RfLib_Send(c.kind, p.data(), static_cast<int>(c.len));
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(far.sent().size(), c.sends);
    EXPECT_EQ(out, c.printed);
    // Every try of a one-chunk packet asks for its acknowledgement.
    if (c.len <= 730) {
      for (auto &s : far.sent()) EXPECT_TRUE(s.need_ack);
    }
  }
}

TEST_F(ChunkSendTest, GivenUpPacketDoesNotHoldUpTheNext) {
  rf.script(RF_SEND_KIND_VIDEO, std::vector<int>(12, -161));
  Bytes p = packet(1000);
  testing::internal::CaptureStdout();
  QorDev_RfLib_Video_Send(p.data(), 1000);
  QorDev_RfLib_Video_Send(p.data(), 1000);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "send error\n");
  auto sent = rf.sent();
  ASSERT_EQ(sent.size(), 14u);
  EXPECT_EQ(sent[12].head.frame_seq, 2u);
  EXPECT_EQ(reassembled({sent.begin() + 12, sent.end()}, 1000), p);
}

TEST_F(ChunkSendTest, LengthsOutsideThePacketBufferSendNothing) {
  Bytes p = packet(153601);
  for (int len : {0, -5, 153601, 1 << 30}) QorDev_RfLib_Video_Send(p.data(), len);
  EXPECT_TRUE(rf.sent().empty());
  QorDev_RfLib_Video_Send(p.data(), 153600);
  auto sent = rf.sent();
  ASSERT_EQ(sent.size(), 211u);
  EXPECT_EQ(sent.back().head.length, 153600u - 210 * 730);
}

TEST_F(ChunkSendTest, VideoBatchesFeedThePacketErrorCounters) {
  rf.set_loss([](int n, const rf_chunk_head_t &) { return n == 5 || n == 60; });
  Bytes p = packet(100 * 730);
  QorDev_RfLib_Video_Send(p.data(), static_cast<int>(p.size()));
  // Batches: 64 chunks (2 missing), 38 chunks (none missing).
  rf_per_counters per = QorMdev_Rf_Per_Get();
  EXPECT_EQ(per.sent, 64u + 38u);
  EXPECT_EQ(per.not_acked, 2u);
  // Audio and messages leave them alone, lost or not.
  rf.set_loss([](int, const rf_chunk_head_t &) { return true; });
  QorDev_RfLib_Audio_Send(p.data(), 100);
  QorDev_RfLib_Msg_Send(p.data(), 100);
  per = QorMdev_Rf_Per_Get();
  EXPECT_EQ(per.sent, 102u);
  EXPECT_EQ(per.not_acked, 2u);
}

TEST(PacketErrorCounters, BatchPositionsAgainstTheBitmap) {
  struct Case {
    int batch;
    uint64_t bitmap;
    uint64_t missing;
  };
  const Case cases[] = {
      {1, 0x1, 0}, {1, 0x0, 1}, {3, 0b101, 1}, {3, 0b011, 1},
      {64, ~0ull, 0}, {64, 0, 64}, {64, ~0ull >> 1, 1},
      {0, 0, 0},   {-3, 0, 0},
      {70, ~0ull, 0},  // at most 64 positions are looked at
  };
  uint64_t sent = 0, missing = 0;
  for (const Case &c : cases) {
    QorMdev_Rf_Data_Per_Stat(c.batch, c.bitmap);
    sent += c.batch > 0 ? static_cast<uint64_t>(c.batch) : 0;
    missing += c.missing;
    rf_per_counters per = QorMdev_Rf_Per_Get();
    EXPECT_EQ(per.sent, sent) << c.batch;
    EXPECT_EQ(per.not_acked, missing) << c.batch << " " << c.bitmap;
  }
}

// Two video tasks at once: the chunks of one packet never mix with another's,
// and the kinds go side by side.
TEST_F(ChunkSendTest, PacketsOfOneKindNeverInterleave) {
  Bytes p = packet(3 * 730);
  auto sender = [&](int kind) {
    for (int i = 0; i < 30; ++i) QorDev_RfLib_Send(kind, p.data(), static_cast<int>(p.size()));
  };
  std::thread a(sender, RF_SEND_KIND_VIDEO), b(sender, RF_SEND_KIND_VIDEO), c(sender, RF_SEND_KIND_AUDIO);
  a.join();
  b.join();
  c.join();
  for (int kind : {RF_SEND_KIND_VIDEO, RF_SEND_KIND_AUDIO}) {
    auto sent = rf.sent(kind);
    ASSERT_EQ(sent.size(), kind == RF_SEND_KIND_VIDEO ? 180u : 90u);
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].head.frame_seq, i / 3 + 1) << i;
      EXPECT_EQ(sent[i].head.offset, (i % 3) * 730) << i;
    }
  }
}

}  // namespace
}  // namespace camd::test
