// A chunk lost in the middle of a batch is sent again: the chunked video send
// over the RF library, the vantrx driver, the chip model and the simulated air,
// with the recorder simulator's RF master at the far end. The far end misses
// chosen chunks on their first way; every report of the camera's chip tells
// whether its chunk arrived, so the batch's acknowledgement bitmap names the
// missing ones and the next batch sends exactly those.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "chunk_send.h"
#include "link_ids.h"
#include "rf_link_fixture.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using rflink_test::kLinkUpWait;
using rflink_test::kMaster;
using Bytes = std::vector<uint8_t>;

// One video chunk as the far end heard it (dropped or not).
struct HeardChunk {
  uint32_t index = 0;
  bool ack_request = false;
};

// The far end's record of the video chunks of one packet: what came on the
// air, in order, and the packet put together from what it kept.
class FarEnd {
 public:
  // The chunks of packet frame_seq that are missed on their first way.
  void arm(uint32_t frame_seq, std::set<uint32_t> lost) {
    std::lock_guard l(mu_);
    frame_seq_ = frame_seq;
    lost_ = std::move(lost);
    heard_.clear();
    kept_.clear();
  }
  // The master's radio asks whether to miss a packet.
  bool drop(const air::AirPeer::Heard &h) {
    if (h.type != 9 || h.body.size() < air::kDataPrefixLen + RF_CHUNK_HEAD_LEN) return false;
    rf_chunk_head_t head = rf_chunk_head_read(h.body.data() + air::kDataPrefixLen);
    std::lock_guard l(mu_);
    if (head.frame_seq != frame_seq_) return false;
    uint32_t index = head.offset / RF_CHUNK_DATA_LEN;
    bool first = true;
    for (const HeardChunk &c : heard_) first = first && c.index != index;
    heard_.push_back({index, h.ack_request});
    return first && lost_.count(index) != 0;
  }
  void keep(std::span<const uint8_t> payload) {
    if (payload.size() < size_t(RF_CHUNK_HEAD_LEN)) return;
    rf_chunk_head_t head = rf_chunk_head_read(payload.data());
    std::lock_guard l(mu_);
    if (head.frame_seq != frame_seq_) return;
    kept_[head.offset] = Bytes(payload.begin() + RF_CHUNK_HEAD_LEN, payload.end());
  }
  std::vector<HeardChunk> heard() const {
    std::lock_guard l(mu_);
    return heard_;
  }
  Bytes packet() const {
    std::lock_guard l(mu_);
    Bytes out;
    for (const auto &[offset, bytes] : kept_) {
      if (offset != out.size()) break;  // a hole
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
  }

 private:
  mutable std::mutex mu_;
  uint32_t frame_seq_ = 0;
  std::set<uint32_t> lost_;
  std::vector<HeardChunk> heard_;
  std::map<uint32_t, Bytes> kept_;
};

Bytes pattern(size_t len, uint8_t seed) {
  Bytes b(len);
  for (size_t i = 0; i < len; ++i) b[i] = uint8_t(seed + i * 7 + i / 730);
  return b;
}

class ChunkResendAirTest : public rflink_test::RfLinkTest {
 protected:
  void SetUp() override {
    RfLinkTest::SetUp();
    if (HasFatalFailure()) return;
    g_rf_master_id = kMaster;
    master_->radio().set_drop_filter([this](const air::AirPeer::Heard &h) { return far_.drop(h); });
    master_->set_data_handler([this](uint8_t type, uint32_t src, std::span<const uint8_t> payload) {
      if (type == 9 && src == vantrx_test::kChipId) far_.keep(payload);
    });
  }
  // Short slots: the packets here are long. Management sends still fit a
  // slot and the ACK window into their wait.
  vantrx_test::LinkOptions options() const override {
    vantrx_test::LinkOptions o = RfLinkTest::options();
    o.slot_us = 20000;
    o.ack_timeout_us = 10000;
    return o;
  }
  void TearDown() override {
    if (master_) master_->radio().set_drop_filter(nullptr);
    RfLinkTest::TearDown();
  }

  FarEnd far_;
};

std::vector<uint32_t> range(uint32_t from, uint32_t to) {
  std::vector<uint32_t> r;
  for (uint32_t i = from; i < to; ++i) r.push_back(i);
  return r;
}

TEST_F(ChunkResendAirTest, MissingChunksOfABatchAndOnlyThoseAreSentAgain) {
  struct Case {
    const char *name;
    size_t len;
    std::set<uint32_t> lost;
    // The batches as sent, chunk indices in order; the last of each asks for
    // its acknowledgement.
    std::vector<std::vector<uint32_t>> batches;
  };
  std::vector<uint32_t> batch64 = range(64, 70);
  batch64.push_back(61);
  const Case cases[] = {
      {"the third-last of five", 5 * 730, {2}, {range(0, 5), {2}}},
      {"the first and the fourth of six", 6 * 730 - 100, {0, 3}, {range(0, 6), {0, 3}}},
      {"the third-last of a full batch of 64", 70 * 730, {61}, {range(0, 64), batch64}},
  };
  init();
  master_->start();
  ASSERT_TRUE(linked());
  uint32_t frame_seq = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    far_.arm(++frame_seq, c.lost);
    rf_per_counters before = QorMdev_Rf_Per_Get();
    Bytes p = pattern(c.len, uint8_t(frame_seq));
    QorDev_RfLib_Video_Send(p.data(), int(p.size()));

    std::vector<uint32_t> want_order;
    std::vector<bool> want_request;
    for (const auto &b : c.batches) {
      for (size_t i = 0; i < b.size(); ++i) {
        want_order.push_back(b[i]);
        want_request.push_back(i + 1 == b.size());
      }
    }
    std::vector<HeardChunk> heard = far_.heard();
    std::vector<uint32_t> order;
    std::vector<bool> request;
    for (const HeardChunk &h : heard) {
      order.push_back(h.index);
      request.push_back(h.ack_request);
    }
    EXPECT_EQ(order, want_order);
    EXPECT_EQ(request, want_request);
    // The far end holds the packet whole.
    EXPECT_TRUE(wait_until([&] { return far_.packet().size() == p.size(); }, kLinkUpWait));
    EXPECT_TRUE(far_.packet() == p) << "the far end holds " << far_.packet().size() << " bytes of the packet";
    // The batches' bitmaps named exactly the missing chunks.
    rf_per_counters after = QorMdev_Rf_Per_Get();
    EXPECT_EQ(after.sent - before.sent, want_order.size());
    EXPECT_EQ(after.not_acked - before.not_acked, c.lost.size());
  }
}

}  // namespace
}  // namespace camd::test
