// The data path against a stand-in transport: what the receive side queues,
// the send queue's rules, and the video and audio sends from the frame rings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera_cmd.h"
#include "log_capture.h"
#include "nvr_data.h"
#include "nvr_data_state.h"
#include "nvr_tx.h"
#include "sdk_cmd.h"
#include "shm_stream.h"
#include "temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One call of fake_send. The bytes are copied, so a test can inspect a packet after the sender has
// reused its buffer.
struct Sent {
  int kind;
  Bytes packet;
};

// The stand-in transport.
int g_status = CONNECT_STATUS_LOGGED_IN;
// Returned by every fake_send; -1 plays a transport that refuses. The packet is recorded either
// way, so g_sent holds attempts, not successes.
int g_send_result = 0;
std::vector<Sent> g_sent;
std::vector<std::pair<uint8_t, std::string>> g_seen;  // slot 6
std::vector<int> g_idr;                                 // forced key frames, by channel

int fake_status() { return g_status; }
int fake_send(int kind, const void *p, int len) {
  g_sent.push_back({kind, Bytes(static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + len)});
  return g_send_result;
}
int fake_on_packet(uint8_t type, const void *payload, int size) {
  g_seen.emplace_back(type, std::string(static_cast<const char *>(payload), size));
  return 0;
}
int fake_idr(int, void *arg) {
  g_idr.push_back(static_cast<camera_venc_chn_value *>(arg)->chn);
  return 0;
}

// Builds the wire form: four magic bytes, a 1, four zero bytes at offset 5 for the sequence
// number, the payload length at 9 (low byte first), the type at 13 and the payload from 14. For
// "heartbeat" the length bytes are 9, 0, 0, 0 and the packet is 23 bytes long.
Bytes packet(uint8_t type, const std::string &payload) {
  Bytes p = {'Q', 'O', 'R', 'C', 1, 0, 0, 0, 0};
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; i++) p.push_back(static_cast<uint8_t>(n >> (8 * i)));
  p.push_back(type);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// Pads a packet with zeros to the fixed size of a queue element. The length field still gives the
// real payload size, which is the only way to tell payload from padding. A payload too long for
// the element would be cut off here.
Bytes element(uint8_t type, const std::string &payload) {
  Bytes e = packet(type, payload);
  e.resize(NVR_MSG_ELEMENT_LEN, 0);
  return e;
}

// Copies instead of casting because fields sit at unaligned offsets such as 5 and 9.
uint32_t u32_at(const Bytes &b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

class NvrData : public camd::test::RootTest {
 protected:
  // The rings exist before the data path is initialised, and the fakes are installed after it, so
  // nothing the initialisation does to the table can replace them.
  void SetUp() override {
    video_ = shm_stream_write_create("test_video", SHM_STREAM_NAME_VIDEO_MAIN);
    audio_ = shm_stream_write_create("test_audio", SHM_STREAM_NAME_AUDIO_MAIN);
    ASSERT_NE(video_, nullptr);
    ASSERT_NE(audio_, nullptr);
    NVR_data_deal_init();
    g_NVR_tx_interface.get_status = fake_status;
    g_NVR_tx_interface.send = fake_send;
    g_NVR_tx_interface.on_packet = fake_on_packet;
    sdk_cmd_register(SDK_CMD_CAMERA_VENC_FORCE_IDR, fake_idr, 1);
  }
  void TearDown() override {
    NVR_data_deal_uninit();
    shm_stream_destory(video_);
    shm_stream_destory(audio_);
  }

  // Fills the frame with the low byte of its number, so a test can recognise the content in a sent
  // packet. A failed ASSERT in here leaves only this helper; the test itself goes on.
  void put(shm_stream *w, uint32_t no, bool key, uint32_t len = 100) {
    std::vector<uint8_t> bytes(len, static_cast<uint8_t>(no));
    shm_frame f{};
    f.info.type = 96;
    f.info.is_key = key ? 1 : 0;
    f.info.frame_no = no;
    f.info.len = len;
    f.info.pts = no * 40;
    f.data = bytes.data();
    f.len = len;
    ASSERT_EQ(shm_stream_put(w, f), 0);
  }
  // Frame numbers of the video packets sent so far.
  static std::vector<uint32_t> sent_video() {
    // The frame information starts behind the 14 byte head and has the frame number at its offset
    // 8. Refused packets are listed too.
    std::vector<uint32_t> out;
    for (const Sent &s : g_sent)
      if (s.kind == NVR_TX_KIND_VIDEO) out.push_back(u32_at(s.packet, 14 + 8));
    return out;
  }
  // Sends until nothing more goes out.
  static void drain_video() {
    // Return values are ignored on purpose: a call can return nonzero for the restart after login
    // while later calls still have frames to send.
    for (int i = 0; i < 100; i++) NVR_send_video();
  }

  shm_stream *video_ = nullptr;
  shm_stream *audio_ = nullptr;
};

TEST_F(NvrData, ReceivedPacketsAreRoutedByType) {
  // All five packets arrive in one buffer, so the receive side has to find each boundary from the
  // length field.
  Bytes stream;
  for (auto [type, text] : {std::pair<uint8_t, const char *>{2, "message"}, {4, "heartbeat"}, {5, "block"},
                            {1, "media from the recorder"}, {9, "unknown"}}) {
    Bytes p = packet(type, text);
    stream.insert(stream.end(), p.begin(), p.end());
  }
  NVR_data_on_msg(stream.data(), static_cast<int>(stream.size()));
  // The transport sees every packet; heartbeats and upgrade blocks are not queued.
  ASSERT_EQ(g_seen.size(), 5u);
  EXPECT_EQ(g_seen[1], (std::pair<uint8_t, std::string>{4, "heartbeat"}));
  array_queue *q = nvr_data().recv_queue;
  ASSERT_EQ(array_queue_size(q), 3);
  uint8_t e[NVR_MSG_ELEMENT_LEN];
  std::vector<int> types;
  while (array_queue_pop(q, e) == 0) types.push_back(e[13]);
  EXPECT_EQ(types, (std::vector<int>{2, 1, 9}));
}

TEST_F(NvrData, FullReceiveQueueDropsTheNewPacket) {
  for (int i = 0; i < NVR_MSG_QUEUE_SLOTS + 2; i++) {
    Bytes p = packet(2, "m" + std::to_string(i));
    NVR_data_on_msg(p.data(), static_cast<int>(p.size()));
  }
  array_queue *q = nvr_data().recv_queue;
  EXPECT_EQ(array_queue_size(q), NVR_MSG_QUEUE_SLOTS);
  uint8_t e[NVR_MSG_ELEMENT_LEN];
  // The oldest element is still at the front, which shows that the overflow discarded the two late
  // packets and not the early ones.
  ASSERT_EQ(array_queue_pop(q, e), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(e + 14), 2), "m0");
  EXPECT_EQ(g_seen.size(), static_cast<size_t>(NVR_MSG_QUEUE_SLOTS + 2));
}

TEST_F(NvrData, OnlyMessagePacketsReachTheCommandHandler) {
  // Static, so that the lambda can reach it without a capture.
  static std::vector<std::string> handled;
  nvr_data().cmd_handler = [](const uint8_t *payload, int size) {
    handled.emplace_back(reinterpret_cast<const char *>(payload), size);
    return 0;
  };
  NVR_data_recv_element(element(2, "code-and-body").data());
  NVR_data_recv_element(element(1, "frame").data());
  NVR_data_recv_element(element(4, "beat").data());
  EXPECT_EQ(handled, std::vector<std::string>{"code-and-body"});
}

TEST_F(NvrData, SendQueueHoldsFifteenAndKeepsThemWhileTheLinkIsDown) {
  camd::test::LogCapture log(root);
  for (int i = 0; i < NVR_MSG_QUEUE_SLOTS; i++) EXPECT_EQ(NVR_message_push(element(2, "r" + std::to_string(i)).data()), 0);
  EXPECT_EQ(NVR_message_push(element(2, "sixteenth").data()), -1);
  EXPECT_TRUE(log.contains("message array queue is full !"));

  g_status = CONNECT_STATUS_LOST;
  EXPECT_NE(NVR_Data_Send_Msg(), 0);
  // Being linked is enough for messages; video and audio need the logged-in status.
  g_status = CONNECT_STATUS_LINKED;
  g_send_result = -1;  // the transport refuses: the message stays
  EXPECT_NE(NVR_Data_Send_Msg(), 0);
  EXPECT_EQ(array_queue_size(nvr_data().send_queue), NVR_MSG_QUEUE_SLOTS);
  g_send_result = 0;
  // The refused attempt above was recorded as well and would otherwise shift the indexes checked
  // below.
  g_sent.clear();
  for (int i = 0; i < NVR_MSG_QUEUE_SLOTS; i++) EXPECT_EQ(NVR_Data_Send_Msg(), 0);
  EXPECT_NE(NVR_Data_Send_Msg(), 0);
  ASSERT_EQ(g_sent.size(), static_cast<size_t>(NVR_MSG_QUEUE_SLOTS));
  EXPECT_EQ(g_sent[0].kind, NVR_TX_KIND_MSG);
  EXPECT_EQ(g_sent[0].packet, packet(2, "r0"));  // head and payload, nothing behind
  EXPECT_EQ(g_sent[14].packet, packet(2, "r14"));
}

TEST_F(NvrData, FirstVideoFrameAfterLoginIsAKeyFrame) {
  // A call while only linked sends nothing, and makes the next status a fresh entry into
  // logged-in.
  g_status = CONNECT_STATUS_LINKED;
  EXPECT_NE(NVR_send_video(), 0);
  g_status = CONNECT_STATUS_LOGGED_IN;
  // Entering the status restarts the stream: readers emptied, key frames forced.
  EXPECT_NE(NVR_send_video(), 0);
  EXPECT_EQ(g_idr, (std::vector<int>{0, 1}));
  // Frames 11 and 12 precede the first key frame and are skipped; sending starts at 13.
  put(video_, 11, false);
  put(video_, 12, false);
  put(video_, 13, true);
  put(video_, 14, false);
  put(video_, 15, false);
  drain_video();
  EXPECT_EQ(sent_video(), (std::vector<uint32_t>{13, 14}));  // 15 waits for the next frame
  put(video_, 16, false);
  drain_video();
  EXPECT_EQ(sent_video(), (std::vector<uint32_t>{13, 14, 15}));
}

TEST_F(NvrData, LostFrameWaitsForTheNextKeyFrame) {
  camd::test::LogCapture log(root);
  NVR_send_video();  // the restart after login
  // Forget the key frames forced by the restart, so that the later check counts only those caused
  // by the loss.
  g_idr.clear();
  for (uint32_t n = 1; n <= 5; n++) put(video_, n, n == 1);
  put(video_, 7, false);  // frame 6 is lost
  put(video_, 8, false);  // 7 is taken once a frame follows it; 8 goes with the emptied reader
  drain_video();
  EXPECT_EQ(sent_video(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(log.contains("buffer lost frame 7 5, is_key:0"));
  EXPECT_TRUE(log.contains("wait I frame"));
  EXPECT_EQ(g_idr, (std::vector<int>{0, 1}));
  // Frame 9 is no key frame and is skipped, 10 resumes the stream, 11 goes because 12 follows it,
  // and 12 stays waiting.
  put(video_, 9, false);
  put(video_, 10, true);
  put(video_, 11, false);
  put(video_, 12, false);
  drain_video();
  EXPECT_EQ(sent_video(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 10, 11}));
}

TEST_F(NvrData, VideoPacketIsHeadFrameInformationAndFrame) {
  NVR_send_video();
  put(video_, 1, true, 1000);
  put(video_, 2, false, 30000);  // large: goes out at once, without a successor
  drain_video();
  ASSERT_EQ(sent_video(), (std::vector<uint32_t>{1, 2}));
  const Bytes &p = g_sent[0].packet;
  // The 70 bytes in front are the 14 byte head and 56 bytes of frame information. The length field
  // covers everything behind the head, hence 1056 for this frame.
  ASSERT_EQ(p.size(), 1000u + 70);
  EXPECT_EQ(std::memcmp(p.data(), "QORC", 4), 0);
  EXPECT_EQ(p[4], 1);
  EXPECT_EQ(u32_at(p, 9), 1000u + 56);
  EXPECT_EQ(p[13], 1);                  // media
  EXPECT_EQ(u32_at(p, 14 + 4), 1u);    // is_key
  EXPECT_EQ(u32_at(p, 14 + 12), 1000u);
  EXPECT_EQ(p[70], 1);
  EXPECT_EQ(p.back(), 1);
  // Consecutive packets carry consecutive sequence numbers.
  EXPECT_EQ(u32_at(g_sent[1].packet, 5), u32_at(p, 5) + 1);
  EXPECT_EQ(g_sent[1].packet.size(), 30000u + 70);
}

TEST_F(NvrData, FailedVideoSendWaitsForAKeyFrame) {
  NVR_send_video();
  g_send_result = -1;
  // Only frame 1 is attempted. Its refusal breaks the stream, so 2 is not tried although 3 follows
  // it.
  put(video_, 1, true);
  put(video_, 2, false);
  put(video_, 3, false);
  drain_video();
  EXPECT_EQ(sent_video(), (std::vector<uint32_t>{1}));
  g_send_result = 0;
  put(video_, 4, true);
  put(video_, 5, false);
  drain_video();
  EXPECT_EQ(sent_video(), (std::vector<uint32_t>{1, 4}));
}

TEST_F(NvrData, OversizedVideoFrameIsDroppedAndTheStreamRecovers) {
  NVR_send_video();
  put(video_, 1, true, NVR_VIDEO_BUF_LEN);  // does not fit with its 70 bytes in front
  // Frame 2 cannot be sent without the dropped key frame; 3 restarts the stream and 4 is there to
  // release it.
  put(video_, 2, false);
  put(video_, 3, true);
  put(video_, 4, false);
  drain_video();
  EXPECT_EQ(sent_video(), (std::vector<uint32_t>{3}));
}

TEST_F(NvrData, AudioFramesGoOutAsTheyComeWhileLoggedIn) {
  g_status = CONNECT_STATUS_LINKED;
  // Stays in the ring while the status is too low and is sent by the first call after login.
  put(audio_, 1, true, 160);
  EXPECT_NE(NVR_send_audio(), 0);
  g_status = CONNECT_STATUS_LOGGED_IN;
  EXPECT_EQ(NVR_send_audio(), 0);
  put(audio_, 2, true, 2000);  // too large for the audio packet: dropped
  put(audio_, 3, true, 160);
  g_send_result = -1;          // a refused frame is lost, not repeated
  // Each call uses up one frame: this one drops the oversized 2, the next has 3 refused, and the
  // last finds the ring empty.
  EXPECT_EQ(NVR_send_audio(), 0);
  EXPECT_EQ(NVR_send_audio(), 0);
  EXPECT_NE(NVR_send_audio(), 0);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0].kind, NVR_TX_KIND_AUDIO);
  EXPECT_EQ(g_sent[0].packet.size(), 160u + 70);
  // The second recorded packet is the refused frame 3; frame 2 never reached the transport.
  EXPECT_EQ(u32_at(g_sent[1].packet, 14 + 8), 3u);
}

}  // namespace
