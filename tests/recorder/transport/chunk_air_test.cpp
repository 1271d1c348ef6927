// The chunked send and the short-message receive over the whole RF link: the
// library over the vantrx driver, the chip model and the simulated air, with
// the recorder simulator's RF master at the far end, which puts the packets
// together again from their chunks.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "chunk_send.h"
#include "le_bytes.h"
#include "link_ids.h"
#include "msg_recv.h"
#include "rf_link_fixture.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using rflink_test::kLinkUpWait;
using rflink_test::kMaster;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The far end's side of the chunking: the packets of each header type put
// together from chunks whose CRC matches.
class Reassembly {
 public:
  void add(uint8_t type, std::span<const uint8_t> air) {
    std::lock_guard l(mu_);
    if (air.size() < RF_CHUNK_HEAD_LEN) return;
    rf_chunk_head_t h = rf_chunk_head_read(air.data());
    std::span<const uint8_t> data = air.subspan(RF_CHUNK_HEAD_LEN);
    if (h.length != data.size() || h.crc != qv_calc_crc32(data.data(), static_cast<int>(data.size()))) {
      ++bad_;
      return;
    }
    Packet &p = packets_[{type, h.frame_seq}];
    if (p.bytes.empty()) {
      p.bytes.resize(static_cast<size_t>(h.chunk_count) * RF_CHUNK_DATA_LEN);
      p.have.resize(h.chunk_count);
    }
    size_t i = h.offset / RF_CHUNK_DATA_LEN;
    if (i >= p.have.size() || h.offset + h.length > p.bytes.size()) {
      ++bad_;
      return;
    }
    if (p.have[i]) ++repeats_;
    p.have[i] = true;
    std::copy(data.begin(), data.end(), p.bytes.begin() + h.offset);
    if (i + 1 == p.have.size()) p.len = h.offset + h.length;
  }
  bool last_came(uint8_t type, uint32_t seq) const {
    std::lock_guard l(mu_);
    auto it = packets_.find({type, seq});
    return it != packets_.end() && it->second.have.back();
  }
  // The packet, once every chunk came.
  std::optional<Bytes> packet(uint8_t type, uint32_t seq) const {
    std::lock_guard l(mu_);
    auto it = packets_.find({type, seq});
    if (it == packets_.end() || std::count(it->second.have.begin(), it->second.have.end(), false) != 0)
      return std::nullopt;
    return Bytes(it->second.bytes.begin(), it->second.bytes.begin() + static_cast<long>(it->second.len));
  }
  // What arrived of the packet, checked against what was sent: the last
  // chunk is there (it asked for its acknowledgement) and every chunk that
  // came holds the bytes sent at its offset. True when the packet is whole.
  bool check(uint8_t type, uint32_t seq, const Bytes &sent) const {
    // The master hands a packet on after it has acknowledged it.
    wait_until([&] { return last_came(type, seq); }, kLinkUpWait);
    std::lock_guard l(mu_);
    auto it = packets_.find({type, seq});
    if (it == packets_.end()) {
      ADD_FAILURE() << "nothing of packet " << seq << " of type " << int(type);
      return false;
    }
    const Packet &p = it->second;
    EXPECT_EQ(p.have.size(), rf_chunk_count(static_cast<uint32_t>(sent.size())));
    EXPECT_TRUE(p.have.back()) << "last chunk of packet " << seq << " of type " << int(type);
    EXPECT_EQ(p.len, sent.size());
    for (size_t i = 0; i < p.have.size() && p.have[i]; ++i) {
      size_t from = i * RF_CHUNK_DATA_LEN, to = std::min(sent.size(), from + RF_CHUNK_DATA_LEN);
      EXPECT_TRUE(std::equal(sent.begin() + static_cast<long>(from), sent.begin() + static_cast<long>(to),
                             p.bytes.begin() + static_cast<long>(from)))
          << "chunk " << i << " of packet " << seq << " of type " << int(type);
    }
    return std::count(p.have.begin(), p.have.end(), false) == 0;
  }
  int bad() const {
    std::lock_guard l(mu_);
    return bad_;
  }
  int repeats() const {
    std::lock_guard l(mu_);
    return repeats_;
  }

 private:
  struct Packet {
    Bytes bytes;
    std::vector<bool> have;
    size_t len = 0;
  };
  mutable std::mutex mu_;
  std::map<std::pair<uint8_t, uint32_t>, Packet> packets_;
  int bad_ = 0;
  int repeats_ = 0;
};

Bytes pattern(size_t len, uint8_t seed) {
  Bytes b(len);
  for (size_t i = 0; i < len; ++i) b[i] = static_cast<uint8_t>(seed * 31 + i * 13 + i / 700);
  return b;
}

std::mutex g_mu;
Bytes g_stream;
void on_msg(const void *data, int len) {
  std::lock_guard l(g_mu);
  const auto *p = static_cast<const uint8_t *>(data);
  g_stream.insert(g_stream.end(), p, p + len);
}

class ChunkAirTest : public rflink_test::RfLinkTest {
 protected:
  void SetUp() override {
    RfLinkTest::SetUp();
    if (HasFatalFailure()) return;
    g_rf_master_id = kMaster;
    master_->set_data_handler([this](uint8_t type, uint32_t src, std::span<const uint8_t> payload) {
      if (src == vantrx_test::kChipId) far_.add(type, payload);
    });
  }

  // Video, audio and a message packet, each kind on its own thread as the
  // link's send tasks do. Every packet reaches the far end intact, each chunk
  // in its place.
  void send_all_kinds() {
    init();
    master_->start();
    ASSERT_TRUE(linked());
    const std::vector<size_t> video = {14, 1461, 8000};
    auto v = std::async(std::launch::async, [&] {
      for (size_t i = 0; i < video.size(); ++i) {
        Bytes p = pattern(video[i], static_cast<uint8_t>(i));
        QorDev_RfLib_Video_Send(p.data(), static_cast<int>(p.size()));
      }
    });
    auto a = std::async(std::launch::async, [] {
      Bytes p = pattern(1024, 50);
      QorDev_RfLib_Audio_Send(p.data(), 1024);
    });
    Bytes msg = pattern(800, 60);
    QorDev_RfLib_Msg_Send(msg.data(), 800);
    v.get();
    a.get();

    for (size_t i = 0; i < video.size(); ++i) {
      far_.check(9, static_cast<uint32_t>(i + 1), pattern(video[i], static_cast<uint8_t>(i)));
    }
    far_.check(11, 1, pattern(1024, 50));
    far_.check(13, 1, msg);
    EXPECT_EQ(far_.bad(), 0);
  }

  Reassembly far_;
};

TEST_F(ChunkAirTest, EveryKindArrivesIntact) { send_all_kinds(); }

// The recorder's short messages reach the receive callback in order; a
// message with a broken CRC word does not.
TEST_F(ChunkAirTest, RecorderMessagesReachTheReceiveCallback) {
  init();
  master_->start();
  ASSERT_TRUE(linked());
  QorMdev_Rf_Set_Recv_Cb(on_msg);
  std::thread task(QorMdev_Rf_Message_Recv_Task, nullptr);

  Bytes expected;
  for (int i = 0; i < 4; ++i) {
    Bytes content = pattern(100 + 300 * static_cast<size_t>(i), static_cast<uint8_t>(i));
    Bytes m(4 + content.size());
    put_le32(m.data(), qv_calc_crc32(content.data(), static_cast<int>(content.size())));
    std::copy(content.begin(), content.end(), m.begin() + 4);
    if (i == 2) m[0] ^= 0xFF;  // dropped by the camera
    else expected.insert(expected.end(), content.begin(), content.end());
    uint32_t seq = master_->send_data(13, vantrx_test::kChipId, m, true);
    ASSERT_TRUE(master_->acked(seq, 10s)) << i;
  }
  bool whole = wait_until(
      [&] {
        std::lock_guard l(g_mu);
        return g_stream.size() >= expected.size();
      },
      kLinkUpWait);
  QorMdev_Rf_Message_Recv_Stop();
  // The task is blocked in the library's receive until one more message comes.
  Bytes last = {0xFF, 0xFF, 0xFF, 0xFF};
  master_->send_data(13, vantrx_test::kChipId, last, true);
  task.join();
  QorMdev_Rf_Set_Recv_Cb(nullptr);
  ASSERT_TRUE(whole);
  std::lock_guard l(g_mu);
  EXPECT_EQ(Bytes(g_stream.begin(), g_stream.begin() + static_cast<long>(expected.size())), expected);
}

// One packet in ten lost each way on the air: chunks and the far end's ACKs.
// A chunk that got no ACK goes again until it is acknowledged.
class LossyChunkAirTest : public ChunkAirTest {
 protected:
  vantrx_test::LinkOptions options() const override {
    vantrx_test::LinkOptions o = ChunkAirTest::options();
    o.chip_air.loss = 0.1;
    o.chip_air.seed = 3;
    return o;
  }
  recsim::MasterSettings master_settings() const override {
    recsim::MasterSettings m = ChunkAirTest::master_settings();
    m.air.loss = 0.1;
    m.air.seed = 5;
    return m;
  }
};

TEST_F(LossyChunkAirTest, UnacknowledgedChunksComeAgain) {
  init();
  master_->start();
  ASSERT_TRUE(linked());
  constexpr int kPackets = 40;
  auto v = std::async(std::launch::async, [] {
    for (int i = 0; i < kPackets; ++i) {
      Bytes p = pattern(14 + 17 * static_cast<size_t>(i), static_cast<uint8_t>(i));
      QorDev_RfLib_Video_Send(p.data(), static_cast<int>(p.size()));
    }
  });
  for (int i = 0; i < kPackets; ++i) {
    Bytes p = pattern(730 - static_cast<size_t>(i), static_cast<uint8_t>(100 + i));
    QorDev_RfLib_Msg_Send(p.data(), static_cast<int>(p.size()));
  }
  v.get();
  ASSERT_TRUE(wait_until([&] { return far_.last_came(9, kPackets) && far_.last_came(13, kPackets); }, kLinkUpWait));
  for (int i = 0; i < kPackets; ++i) {
    auto video = far_.packet(9, static_cast<uint32_t>(i + 1));
    ASSERT_TRUE(video) << "video " << i + 1;
    EXPECT_EQ(*video, pattern(14 + 17 * static_cast<size_t>(i), static_cast<uint8_t>(i)));
    auto msg = far_.packet(13, static_cast<uint32_t>(i + 1));
    ASSERT_TRUE(msg) << "message " << i + 1;
    EXPECT_EQ(*msg, pattern(730 - static_cast<size_t>(i), static_cast<uint8_t>(100 + i)));
  }
  // Lost ACKs made the camera send chunks the far end already had.
  EXPECT_GT(far_.repeats(), 0);
  EXPECT_EQ(far_.bad(), 0);
}

}  // namespace
}  // namespace camd::test
