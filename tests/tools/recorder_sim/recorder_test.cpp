// The recorder against a scripted camera on the air: log-in and its answer,
// heartbeats, frames checked and noted, a loss answered by a key-frame
// request, the "RESET" heartbeat and silence.
#include "recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "api/rf_api.h"
#include "chunk_head.h"
#include "msg_packet.h"
#include "notifications/device_login.pb-c.h"
#include "temp_root.h"
#include "wait_until.h"

namespace camd::recsim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kCamera = 0x0C0A0001;
constexpr uint32_t kMaster = 0x0B0B0001;
constexpr uint8_t kVideo = 9, kAudio = 11, kSmsg = 13;

// A packet the recorder sent, as the camera's receive path reads it.
struct FromRecorder {
  uint8_t type = 0;
  // Stays -1 for heartbeats and for messages too short to hold a code.
  int32_t code = -1;  // of a message
  Bytes payload;
};

// The master and recorder are the real ones; the camera is an AirPeer that the tests drive by
// hand. The frame sink may run while a test reads, so frames_ is reached only under mu_.
class RecorderTest : public test::RootTest {
 protected:
  RecorderTest() : camera_(kCamera) {
    MasterSettings ms;
    // The station is added and both ports are connected before anything starts; 200 ms periods
    // keep the link-up short.
    ms.id = kMaster;
    ms.poll_period_ms = 200;
    ms.broadcast_period_ms = 200;
    master_ = std::make_unique<RfMaster>(ms);
    master_->connect(camera_.port());
    camera_.connect(master_->port());
    master_->add_station(kCamera);
  }
  // The explicit stop matters: members go in reverse order, so frames_ and mu_, which the sink
  // uses, would be destroyed before the recorder. The recorder is stopped ahead of the master it
  // refers to, and is null if the test never called start().
  ~RecorderTest() override {
    if (recorder_) recorder_->stop();
    master_->stop();
  }

  void start(RecorderSettings s = {}) {
    s.camera = kCamera;
    recorder_ = std::make_unique<Recorder>(*master_, s);
    // Set before the recorder starts, so that no frame can arrive without being noted. The master
    // starts last, with the recorder ready for the link.
    recorder_->set_frame_sink([this](const FrameRecord &r) {
      std::lock_guard lk(mu_);
      frames_.push_back(r);
    });
    recorder_->start();
    master_->start();
    ASSERT_TRUE(test::wait_until([&] { return recorder_->stats().link_up; }, 30s));
  }

  // Sends one packet of the camera on a channel, chunked as the camera does.
  void send(uint8_t channel, const Bytes &packet) {
    // All chunks of a packet share one sequence number, counted per channel from 1; the receiver
    // needs it to put them together.
    const uint32_t seq = ++seq_[channel];
    const uint32_t n = rf_chunk_count(uint32_t(packet.size()));
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t off = i * RF_CHUNK_DATA_LEN;
      const uint32_t len = std::min<uint32_t>(RF_CHUNK_DATA_LEN, uint32_t(packet.size()) - off);
      // On the air: a two-byte length, low byte first and counting itself, then the chunk head,
      // then the data. The CRC in the head covers this chunk's data only.
      Bytes body(2 + RF_CHUNK_HEAD_LEN + len);
      body[0] = uint8_t(body.size());
      body[1] = uint8_t(body.size() >> 8);
      rf_chunk_head_write(body.data() + 2, {seq, n, off, len, qv_calc_crc32(packet.data() + off, int(len))});
      std::memcpy(body.data() + 2 + RF_CHUNK_HEAD_LEN, packet.data() + off, len);
      air::PeerSendOptions o;
      o.ack_request = true;
      uint32_t s = camera_.send_packet(channel, kMaster, body, o);
      // Each chunk must be acknowledged before the next goes out, which keeps them in order and
      // makes a lost one fail here.
      ASSERT_TRUE(camera_.wait_acked(s, 10s));
    }
  }
  void login() {
    Kelvano__Messages__DeviceLogin m = KELVANO__MESSAGES__DEVICE_LOGIN__INIT;
    m.dev_version = const_cast<char *>("v123456");
    // Built in a buffer of the largest element, then cut to the message head plus the size that
    // the head states.
    Bytes element(NVR_MSG_ELEMENT_LEN);
    ASSERT_EQ(QorProto_Build_Msg_Pkg(element.data(), MSG_CODE_DEVICE_LOGIN, &m.base), 0);
    element.resize(OMVEX_MSG_HEAD_LEN + omvex_head_read(element.data()).size);
    send(kSmsg, element);
  }
  Bytes media(uint32_t frame_no, bool key, size_t len, int type = 96) {
    shm_frame_info info{};
    info.type = type;
    info.is_key = key ? 1 : 0;
    info.frame_no = frame_no;
    info.len = uint32_t(len);
    // 50 ms a frame matches the 20 frames a second stated below.
    info.pts = uint64_t(frame_no) * 50;
    info.fps = 20;
    info.width = 320;
    info.height = 240;
    Bytes p(OMVEX_MSG_HEAD_LEN + sizeof info + len);
    // The size in the head counts the frame information and the data, not the head itself.
    QorProto_Vop_MakePkgHead(p.data(), uint32_t(sizeof info + len), PKG_TYPE_MEDIA);
    std::memcpy(p.data() + OMVEX_MSG_HEAD_LEN, &info, sizeof info);
    // The content follows from the frame number and position alone, so a test can build the same
    // frame again and compare CRCs.
    for (size_t i = 0; i < len; ++i) p[OMVEX_MSG_HEAD_LEN + sizeof info + i] = uint8_t(frame_no + i);
    return p;
  }
  // The recorder's next short message: its CRC checked, its packet read.
  std::optional<FromRecorder> next(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // Waits in slices of 100 ms so the deadline is looked at often; polls, beacons and other
      // channels are dropped here.
      auto h = camera_.wait_packet(100ms);
      if (!h || h->type != kSmsg) continue;
      EXPECT_GE(h->body.size(), 2u + 4u + OMVEX_MSG_HEAD_LEN);
      // EXPECT only records the failure; this return keeps the reads below inside the body.
      if (h->body.size() < 2u + 4u + OMVEX_MSG_HEAD_LEN) return std::nullopt;
      const uint8_t *c = h->body.data() + 2;
      const size_t n = h->body.size() - 2;
      // Behind the two length bytes comes the CRC, low byte first, over everything after itself:
      // the message head and its payload.
      uint32_t crc = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
      EXPECT_EQ(crc, qv_calc_crc32(c + 4, int(n - 4)));
      Omvex_msg_head_t head = omvex_head_read(c + 4);
      EXPECT_EQ(head.size, n - 4 - OMVEX_MSG_HEAD_LEN);
      FromRecorder f;
      f.type = head.type;
      f.payload.assign(c + 4 + OMVEX_MSG_HEAD_LEN, c + n);
      // A message payload starts with an eight-byte code head; the packed protobuf message, if
      // any, follows it.
      if (f.type == PKG_TYPE_MSG && f.payload.size() >= 8u) f.code = msg_code_head_code(f.payload.data());
      return f;
    }
    return std::nullopt;
  }
  // Skips the recorder's packets until one of type (and code) comes.
  std::optional<FromRecorder> next_of(uint8_t type, int32_t code, std::chrono::milliseconds limit) {
    // A negative code accepts any. Packets that do not match are gone afterwards, so tests must
    // wait for them in the order they are sent.
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto f = next(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
      if (f && f->type == type && (code < 0 || f->code == code)) return f;
    }
    return std::nullopt;
  }
  std::vector<FrameRecord> frames() {
    // Gives out a copy, so the caller can go through it while the sink adds more.
    std::lock_guard lk(mu_);
    return frames_;
  }

  air::AirPeer camera_;
  std::unique_ptr<RfMaster> master_;
  std::unique_ptr<Recorder> recorder_;
  std::map<uint8_t, uint32_t> seq_;
  std::mutex mu_;
  std::vector<FrameRecord> frames_;
};

TEST_F(RecorderTest, AnswersTheLogInAndSendsHeartbeats) {
  RecorderSettings s;
  s.heartbeat_ms = 200;
  s.event_log = std::string(std::getenv("CAMD_ROOT")) + "/events.log";
  start(s);
  login();
  auto resp = next_of(PKG_TYPE_MSG, MSG_CODE_DEVICE_LOGIN_RESP, 30s);
  ASSERT_TRUE(resp.has_value());
  // Skips the eight-byte code head; the unpacker must see the protobuf bytes alone.
  auto *m = kelvano__messages__device_login_resp__unpack(nullptr, resp->payload.size() - 8, resp->payload.data() + 8);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->result, nullptr);
  EXPECT_EQ(m->result->code, 0);
  kelvano__messages__device_login_resp__free_unpacked(m, nullptr);
  auto hb = next_of(PKG_TYPE_HEARTBEAT, -1, 30s);
  ASSERT_TRUE(hb.has_value());
  EXPECT_GT(hb->payload.size(), 8u);
  EXPECT_NE(std::memcmp(hb->payload.data(), "RESET", 5), 0);
  RecorderStats st = recorder_->stats();
  EXPECT_TRUE(st.logged_in);
  EXPECT_EQ(st.logins, 1u);
  EXPECT_EQ(st.camera_version, "v123456");

  recorder_->send_reset();
  // Ordinary heartbeats sent every 200 ms may be queued ahead of this one, so they are skipped
  // until one starts with "RESET".
  auto reset = next_of(PKG_TYPE_HEARTBEAT, -1, 30s);
  while (reset && std::memcmp(reset->payload.data(), "RESET", 5) != 0) reset = next_of(PKG_TYPE_HEARTBEAT, -1, 30s);
  ASSERT_TRUE(reset.has_value());
  EXPECT_GT(reset->payload.size(), 8u);

  // Silent: nothing at all reaches the camera, though the link stays up.
  recorder_->set_heartbeats(false);
  // Takes out what was already on its way. A gap of 500 ms is more than two heartbeat periods, so
  // the 1.5 s check after it starts from an empty queue.
  while (next(500ms)) {
  }
  EXPECT_FALSE(next(1500ms).has_value());
  EXPECT_TRUE(recorder_->stats().link_up);
  // Stopped before the log is read, so that nothing is being added to it meanwhile.
  recorder_->stop();
  std::string text;
  if (FILE *f = std::fopen(s.event_log.c_str(), "r")) {
    char buf[4096];
    text.assign(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
  }
  EXPECT_NE(text.find("link up"), std::string::npos) << text;
  EXPECT_NE(text.find("login: version v123456, answered with result 0"), std::string::npos) << text;
  EXPECT_NE(text.find("RESET heartbeat sent"), std::string::npos) << text;
}

TEST_F(RecorderTest, ChecksEachFrameAndAsksForAKeyFrameAfterALoss) {
  start();
  login();
  ASSERT_TRUE(next_of(PKG_TYPE_MSG, MSG_CODE_DEVICE_LOGIN_RESP, 30s).has_value());
  // Only frame 1 is a key frame, which is what first_key and a key_frames count of 1 rest on
  // below.
  for (uint32_t n = 1; n <= 3; ++n) send(kVideo, media(n, n == 1, 1500 + n));
  // Audio has its own numbering: a 1 after video frame 3 must not count as a loss.
  send(kAudio, media(1, true, 320, 20));
  send(kVideo, media(5, false, 900));  // 4 never came
  // Frames 1, 2, 3 and 5: the one behind the gap is counted too, and the missing 4 shows up only
  // in lost_frames.
  ASSERT_TRUE(test::wait_until([&] { return recorder_->stats().media.video_frames == 4; }, 30s));
  auto req = next_of(PKG_TYPE_MSG, MSG_CODE_REQUEST_KEY_FRAME, 30s);
  ASSERT_TRUE(req.has_value());
  // A key-frame request is its code head and nothing more.
  EXPECT_EQ(req->payload.size(), 8u);
  RecorderStats st = recorder_->stats();
  EXPECT_EQ(st.media.lost_frames, 1u);
  EXPECT_EQ(st.media.key_frames, 1u);
  EXPECT_TRUE(st.media.first_key);
  EXPECT_EQ(st.media.audio_frames, 1u);
  auto f = frames();
  ASSERT_EQ(f.size(), 5u);
  // Rebuilds each frame from the noted information and compares CRCs, which proves that the chunks
  // were joined complete and in order.
  for (const FrameRecord &r : f) {
    Bytes p = media(r.info.frame_no, r.info.is_key == 1, r.info.len, r.info.type);
    EXPECT_EQ(r.crc, qv_calc_crc32(p.data() + OMVEX_MSG_HEAD_LEN + sizeof(shm_frame_info), int(r.info.len)));
  }
  // A packet whose frame information disagrees with its size is not a frame.
  Bytes bad = media(6, true, 100);
  // One byte is dropped and the head's size lowered to match, so chunks and head agree. Only the
  // frame information still claims 100 bytes where 99 are left.
  bad.pop_back();
  Omvex_msg_head_t h = omvex_head_read(bad.data());
  h.size -= 1;
  omvex_head_write(bad.data(), h);
  send(kVideo, bad);
  ASSERT_TRUE(test::wait_until([&] { return recorder_->stats().media.bad_packets == 1; }, 30s));
  EXPECT_EQ(recorder_->stats().media.video_frames, 4u);
}

TEST_F(RecorderTest, ASessionEndsOnlyWhenTheCameraIsToldItsLinkEnded) {
  start();
  login();
  ASSERT_TRUE(next_of(PKG_TYPE_MSG, MSG_CODE_DEVICE_LOGIN_RESP, 30s).has_value());
  ASSERT_TRUE(recorder_->stats().logged_in);
  // The camera stands still past the master's link time-out: its chip
  // answers nothing, and nothing tells it its link is gone.
  camera_.set_auto_ack(false);
  ASSERT_TRUE(test::wait_until([&] { return !recorder_->stats().link_up; }, 30s));
  // The master losing the link is not the end of the session, as the camera may not have noticed.
  EXPECT_TRUE(recorder_->stats().logged_in);
  camera_.set_auto_ack(true);
  ASSERT_TRUE(test::wait_until([&] { return recorder_->stats().link_up; }, 30s));
  EXPECT_TRUE(recorder_->stats().logged_in) << "the camera goes on in its session without a new log-in";
  EXPECT_EQ(recorder_->stats().logins, 1u);
  // A BREAK ends the camera's link: it logs in again once linked.
  master_->send_break(kCamera);
  // Checked without waiting: the session has to be over by the time send_break() returns.
  EXPECT_FALSE(recorder_->stats().logged_in);
}

}  // namespace
}  // namespace camd::recsim
