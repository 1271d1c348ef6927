// The short-message receive: only the paired recorder's messages with a
// matching CRC word reach the receive callback; everything else is dropped
// and the task goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "api/rf_api.h"
#include "le_bytes.h"
#include "link_ids.h"
#include "log_capture.h"
#include "msg_recv.h"
#include "scripted_rf.h"
#include "temp_root.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kMaster = 0x0B0B0001;

// Guards g_got: in the flood test the callback runs on the receive task's thread while the test
// thread polls.
std::mutex g_mu;
std::vector<Bytes> g_got;

// Copies the bytes into a vector of its own, so a later comparison doesn't depend on the caller's
// buffer.
void on_msg(const void *data, int len) {
  std::lock_guard l(g_mu);
  const auto *p = static_cast<const uint8_t *>(data);
  g_got.emplace_back(p, p + len);
}

// Returns a copy made under the lock, so the caller can compare it while the task may still be
// adding messages.
std::vector<Bytes> got() {
  std::lock_guard l(g_mu);
  return g_got;
}

// A short message as the recorder sends it: CRC word, then the content.
Bytes framed(const Bytes &content) {
  Bytes m(4 + content.size());
  put_le32(m.data(), qv_calc_crc32(content.data(), static_cast<int>(content.size())));
  std::copy(content.begin(), content.end(), m.begin() + 4);
  return m;
}

class MsgRecvTest : public RootTest {
 protected:
  void SetUp() override {
    g_rf_master_id = kMaster;
    QorMdev_Rf_Set_Recv_Cb(on_msg);
  }
  void TearDown() override { QorMdev_Rf_Set_Recv_Cb(nullptr); }
  LogCapture log{root};
};

TEST_F(MsgRecvTest, CrcWordDecidesWhatIsPassedOn) {
  const Bytes content = {'Q', 'O', 'R', 'C', 1, 2, 3};
  Bytes bad_crc = framed(content);
  // Flips the lowest bit of the little-endian CRC word; the content stays intact.
  bad_crc[0] ^= 1;
  Bytes bad_byte = framed(content);
  // The reverse case: the word still belongs to the old content.
  bad_byte.back() ^= 0x80;
  struct Case {
    const char *name;
    Bytes msg;
    uint32_t src;
    bool passed;
    bool crc_logged;
  };
  // The CRC of zero bytes is 0xFFFFFFFF here, so four FF bytes are a valid empty message, while
  // three are too short for the word. 1020 content bytes plus the word make 1024. A stranger's
  // message is refused without a CRC log line.
  const Case cases[] = {
      {"good", framed(content), kMaster, true, false},
      {"empty content", {0xFF, 0xFF, 0xFF, 0xFF}, kMaster, true, false},
      {"full size", framed(Bytes(1020, 0x5A)), kMaster, true, false},
      {"three bytes", {0xFF, 0xFF, 0xFF}, kMaster, false, true},
      {"nothing", {}, kMaster, false, true},
      {"wrong word", bad_crc, kMaster, false, true},
      {"changed content", bad_byte, kMaster, false, true},
      {"other sender", framed(content), kMaster + 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_got.clear();
    // The log grows over all cases, so only the difference counts.
    int before = log.count("crc check error");
    EXPECT_EQ(QorMdev_Rf_Message_Check(c.msg.data(), static_cast<int>(c.msg.size()), c.src), c.passed ? 0 : -1);
    if (c.passed) {
      // No wait is needed: the check must call the callback before it returns.
      ASSERT_EQ(got().size(), 1u);
      EXPECT_EQ(got()[0], Bytes(c.msg.begin() + 4, c.msg.end()));
    } else {
      EXPECT_TRUE(got().empty());
    }
    EXPECT_EQ(log.count("crc check error") - before, c.crc_logged ? 1 : 0);
  }
}

TEST_F(MsgRecvTest, CrcErrorLogsBothWordsAsSignedNumbers) {
  // Read little-endian, the first four bytes are 0x81020304. Its top bit is set, so the log shows
  // -2130574588.
  Bytes m = {0x04, 0x03, 0x02, 0x81, 'x'};
  QorMdev_Rf_Message_Check(m.data(), 5, kMaster);
  const int computed = static_cast<int>(qv_calc_crc32("x", 1));
  EXPECT_TRUE(log.contains("crc check error (" + std::to_string(static_cast<int>(0x81020304u)) + " " +
                           std::to_string(computed) + ")"))
      << log.text();
}

// The task over a stream of errors, garbage, strangers and a flood: only the
// recorder's good messages come through, in order, and the task keeps going.
TEST_F(MsgRecvTest, TaskPassesOnlyGoodMessagesThroughAFlood) {
  // A fixed seed gives the same junk on each run.
  ScriptedRf rf;
  std::mt19937 rng(7);
  std::vector<Bytes> expected;
  rf.push({-5, {}, 0});
  for (int i = 0; i < 300; ++i) {
    Bytes junk(rng() % 1024);
    for (auto &b : junk) b = static_cast<uint8_t>(rng());
    rf.push({static_cast<int>(junk.size()), junk, kMaster});
    // True for i = 0, 50, ... 250: six good messages, each followed by the same bytes from another
    // sender, which must not arrive.
    if (i % 50 == 0) {
      Bytes content(1 + rng() % 1000, static_cast<uint8_t>(i));
      expected.push_back(content);
      rf.push({static_cast<int>(content.size()) + 4, framed(content), kMaster});
      rf.push({static_cast<int>(content.size()) + 4, framed(content), 0x12345678});
    }
  }
  // A length beyond the buffer is taken as the buffer's 1024 bytes.
  Bytes full(1020, 0x33);
  expected.push_back(full);
  // Claims 5000 bytes but carries 1024; the CRC matches only if exactly those 1024 are checked.
  rf.push({5000, framed(full), kMaster});
  std::thread task(QorMdev_Rf_Message_Recv_Task, nullptr);
  // The full-size message was queued last, so its arrival shows the task got past everything
  // before it.
  bool all = wait_until([&] { return got().size() >= expected.size(); }, 30s);
  QorMdev_Rf_Message_Recv_Stop();
  rf.close();
  task.join();
  // Asserted only after the join, because returning with a joinable thread would terminate the
  // process.
  ASSERT_TRUE(all);
  EXPECT_EQ(got(), expected);
  EXPECT_TRUE(log.contains("rf_recv_smsg_packet error:-5"));
}

}  // namespace
}  // namespace camd::test
