// The recorder link module over the whole RF link: the transport adapter and
// the data path in this process, the vantrx driver, chip model and simulated
// air under them, and at the far end the recorder simulator's RF master with
// a small recorder in this test that answers the login and sends heartbeats.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/rf_api.h"
#include "chunk_head.h"
#include "le_bytes.h"
#include "link_ids.h"
#include "main_param.h"
#include "module_entries.h"
#include "msg_code.h"
#include "notifications/device_login.pb-c.h"
#include "nvr_tx.h"
#include "omvex_msg.h"
#include "rf_link_fixture.h"
#include "shm_stream.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using rflink_test::kLinkUpWait;
using rflink_test::kMaster;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kAirVideo = 9;
constexpr uint8_t kAirMessage = 13;

// The recorder's side: whole packets put together from the camera's chunks
// (by air header type and frame number), in the order they complete.
class FarEnd {
 public:
  void add(uint8_t type, std::span<const uint8_t> air) {
    if (air.size() < RF_CHUNK_HEAD_LEN) return;
    rf_chunk_head_t h = rf_chunk_head_read(air.data());
    std::span<const uint8_t> data = air.subspan(RF_CHUNK_HEAD_LEN);
    if (h.length != data.size() || h.crc != qv_calc_crc32(data.data(), static_cast<int>(data.size()))) return;
    std::lock_guard l(mu_);
    auto &parts = partial_[{type, h.frame_seq}];
    parts[h.offset] = Bytes(data.begin(), data.end());
    if (parts.size() != h.chunk_count) return;
    Bytes whole;
    for (auto &[offset, bytes] : parts) whole.insert(whole.end(), bytes.begin(), bytes.end());
    partial_.erase({type, h.frame_seq});
    done_[type].push_back(std::move(whole));
  }
  std::vector<Bytes> packets(uint8_t type) const {
    std::lock_guard l(mu_);
    auto it = done_.find(type);
    return it == done_.end() ? std::vector<Bytes>{} : it->second;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::pair<uint8_t, uint32_t>, std::map<uint32_t, Bytes>> partial_;
  std::map<uint8_t, std::vector<Bytes>> done_;
};

Bytes packet(uint8_t type, const Bytes &payload) {
  Bytes p(OMVEX_MSG_HEAD_LEN);
  omvex_head_write(p.data(), {{'Q', 'O', 'R', 'C'}, 1, 0, static_cast<uint32_t>(payload.size()), type});
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

Bytes login_answer() {
  Kelvano__Messages__Error ok = KELVANO__MESSAGES__ERROR__INIT;
  ok.has_code = 1;
  ok.code = KELVANO__MESSAGES__ERROR__ERROR_CODE__SUCCESS;
  Kelvano__Messages__DeviceLoginResp resp = KELVANO__MESSAGES__DEVICE_LOGIN_RESP__INIT;
  resp.result = &ok;
  resp.has_type = 1;
  resp.type = KELVANO__MESSAGES__PROTOCOL_TYPE__UDP;
  Bytes payload(MSG_CODE_HEAD_LEN + kelvano__messages__device_login_resp__get_packed_size(&resp));
  msg_code_head_write(payload.data(), MSG_CODE_DEVICE_LOGIN_RESP);
  kelvano__messages__device_login_resp__pack(&resp, payload.data() + MSG_CODE_HEAD_LEN);
  return packet(PKG_TYPE_MSG, payload);
}

// Frame bytes that tell their frame number. Each packet is one chunk, which
// always asks for its acknowledgement, so every frame sent is known to arrive.
Bytes frame_bytes(uint32_t no) {
  Bytes b(300 + (no % 7) * 50);
  for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(no * 7 + i);
  return b;
}

class NvrLinkAirTest : public rflink_test::RfLinkTest {
 protected:
  void SetUp() override {
    RfLinkTest::SetUp();
    if (HasFatalFailure()) return;
    master_->set_data_handler([this](uint8_t type, uint32_t src, std::span<const uint8_t> payload) {
      if (src == vantrx_test::kChipId) far_.add(type, payload);
    });
    std::snprintf(params_.masterId, sizeof(params_.masterId), "0x%x", kMaster);
    std::snprintf(params_.slaveId, sizeof(params_.slaveId), "0x%x", vantrx_test::kChipId);
    video_ = shm_stream_write_create("test_video", SHM_STREAM_NAME_VIDEO_MAIN);
    ASSERT_NE(video_, nullptr);
  }
  void TearDown() override {
    running_ = false;
    if (recorder_.joinable()) recorder_.join();
    if (camera_.joinable()) camera_.join();
    NVR_Module_stop();
    NVR_module_uninit();
    shm_stream_destory(video_);
    RfLinkTest::TearDown();
  }

  // The recorder: answers each login, and sends a heartbeat every second.
  void run_recorder() {
    size_t answered = 0;
    auto next_beat = std::chrono::steady_clock::now();
    while (running_) {
      std::vector<Bytes> msgs = far_.packets(kAirMessage);
      for (; answered < msgs.size(); answered++) {
        const Bytes &m = msgs[answered];
        if (m.size() >= OMVEX_MSG_HEAD_LEN + MSG_CODE_HEAD_LEN &&
            msg_code_head_code(m.data() + OMVEX_MSG_HEAD_LEN) == MSG_CODE_DEVICE_LOGIN)
          send(login_answer());
      }
      if (std::chrono::steady_clock::now() >= next_beat) {
        send(packet(PKG_TYPE_HEARTBEAT, Bytes{'a', 'l', 'i', 'v', 'e'}));
        next_beat += 1s;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  void send(const Bytes &stream_piece) {
    Bytes m(4);
    put_le32(m.data(), qv_calc_crc32(stream_piece.data(), static_cast<int>(stream_piece.size())));
    m.insert(m.end(), stream_piece.begin(), stream_piece.end());
    master_->send_data(kAirMessage, vantrx_test::kChipId, m, true);
  }
  // The camera pipeline: 10 frames a second, a key frame every tenth.
  void run_camera() {
    for (uint32_t no = 1; running_; no++) {
      Bytes b = frame_bytes(no);
      shm_frame f{};
      f.info.type = 96;
      f.info.is_key = no % 10 == 1 ? 1 : 0;
      f.info.frame_no = no;
      f.info.len = static_cast<uint32_t>(b.size());
      f.data = b.data();
      f.len = f.info.len;
      shm_stream_put(video_, f);
      std::this_thread::sleep_for(100ms);
    }
  }

  FarEnd far_;
  app_param params_{};
  shm_stream *video_ = nullptr;
  std::atomic<bool> running_{true};
  std::thread recorder_;
  std::thread camera_;
};

TEST_F(NvrLinkAirTest, CameraLogsInAndItsVideoArrivesFromAKeyFrameOnInOrder) {
  ASSERT_EQ(NVR_module_init(&params_), 0);
  set_send_timeout(3000);
  ASSERT_EQ(NVR_module_start(), 0);
  master_->start();
  recorder_ = std::thread([this] { run_recorder(); });
  camera_ = std::thread([this] { run_camera(); });

  ASSERT_TRUE(wait_until([] { return g_NVR_tx_interface.get_status() == CONNECT_STATUS_LOGGED_IN; }, 60s));
  ASSERT_TRUE(wait_until([&] { return far_.packets(kAirVideo).size() >= 15; }, 90s));

  // The login came first, and the signal level follows it once logged in.
  auto has_code = [this](int32_t code) {
    for (const Bytes &m : far_.packets(kAirMessage))
      if (msg_code_head_code(m.data() + OMVEX_MSG_HEAD_LEN) == code) return true;
    return false;
  };
  EXPECT_TRUE(wait_until([&] { return has_code(MSG_CODE_SIGNAL_STATE); }, kLinkUpWait));
  std::vector<Bytes> msgs = far_.packets(kAirMessage);
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msg_code_head_code(msgs[0].data() + OMVEX_MSG_HEAD_LEN), MSG_CODE_DEVICE_LOGIN);

  std::vector<Bytes> video = far_.packets(kAirVideo);
  uint32_t last = 0;
  for (size_t i = 0; i < video.size(); i++) {
    const Bytes &p = video[i];
    ASSERT_GE(p.size(), 70u);
    Omvex_msg_head_t h = omvex_head_read(p.data());
    EXPECT_EQ(h.type, PKG_TYPE_MEDIA);
    ASSERT_EQ(h.size, p.size() - OMVEX_MSG_HEAD_LEN);
    shm_frame_info info;
    std::memcpy(&info, p.data() + OMVEX_MSG_HEAD_LEN, sizeof(info));
    if (i == 0) EXPECT_EQ(info.is_key, 1);
    else EXPECT_EQ(info.frame_no, last + 1);
    last = info.frame_no;
    EXPECT_EQ(Bytes(p.begin() + 70, p.end()), frame_bytes(info.frame_no)) << info.frame_no;
  }
}

// Without pairing ids the camera runs unpaired: it makes itself an id, keeps
// it in app.json, and tries no login while the recorder is there.
TEST_F(NvrLinkAirTest, CameraWithoutPairingIdsRunsUnpaired) {
  main_param *mp = main_param_instance();
  main_param_init(mp);
  std::memset(mp->app_param.masterId, 0, sizeof(mp->app_param.masterId));
  std::memset(mp->app_param.slaveId, 0, sizeof(mp->app_param.slaveId));
  ASSERT_EQ(NVR_module_init(&mp->app_param), 0);
  ASSERT_EQ(NVR_module_start(), 0);
  master_->start();

  std::string id = mp->app_param.slaveId;
  ASSERT_EQ(id.rfind("0x", 0), 0u) << id;
  EXPECT_EQ(id, (std::ostringstream() << "0x" << std::hex << g_rf_slave_id.load()).str());
  EXPECT_NE(root.read("/mnt/config/json/app.json").find("\"" + id + "\""), std::string::npos);

  std::this_thread::sleep_for(5s);
  EXPECT_TRUE(far_.packets(kAirMessage).empty());
  EXPECT_EQ(g_NVR_tx_interface.get_status(), CONNECT_STATUS_LOST);
}

}  // namespace
}  // namespace camd::test
