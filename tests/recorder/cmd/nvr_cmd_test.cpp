// The command side against a stand-in transport (transport table) and
// stand-ins of the camera, system and network commands on the bus. What the
// camera queues for the recorder is taken off the real send queue.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "alarm.pb-c.h"
#include "alarm_event.h"
#include "anti_flicker.pb-c.h"
#include "camera_cmd.h"
#include "commands/audio.pb-c.h"
#include "commands/motion_detect.pb-c.h"
#include "commands/set_system_time.pb-c.h"
#include "commands/set_wifi.pb-c.h"
#include "commands/start_live_stream.pb-c.h"
#include "commands/video_image.pb-c.h"
#include "log_capture.h"
#include "msg_code.h"
#include "msg_packet.h"
#include "network_cmd.h"
#include "notifications/alarm_event.pb-c.h"
#include "notifications/device_login.pb-c.h"
#include "nvr_cmd.h"
#include "nvr_data.h"
#include "nvr_data_state.h"
#include "nvr_tx.h"
#include "sdk_cmd.h"
#include "signal_status.pb-c.h"
#include "system_cmd.h"
#include "temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the stand-ins saw.
struct Seen {
  int status = CONNECT_STATUS_LOGGED_IN;  // what slot 5 reports
  std::vector<int> statuses;              // slot 4 calls
  std::optional<NVR_login_info_t> info;   // the last slot 4 info
  int delete_pairing = 0;
  std::vector<std::string> order;  // delete pairing and bus commands, in order
  std::vector<Bytes> sent;         // message packets the send task handed over
  std::vector<int> idr;
  std::vector<int32_t> time_set;
  std::vector<int> flicker;
  camera_motion_param motion{};
  int motion_sets = 0;
  aenc_info aenc{};
  int aenc_sets = 0;
  camera_venc_param venc{};
  int venc_sets = 0;
  int wifi_result = 0;
  std::optional<network_wifi_info> wifi;
  bool device_param_fails = false;
  std::string software = "IPC_V1.2.345678";
};
Seen g;

int fake_status() { return g.status; }
int fake_set_status(int status, const void *info) {
  g.statuses.push_back(status);
  // Cleared first, so a call without info leaves the field empty. Otherwise a refused login could
  // seem to carry the info of an earlier accepted one.
  g.info.reset();
  if (info != nullptr) g.info = *static_cast<const NVR_login_info_t *>(info);
  return 0;
}
int fake_delete_pairing() {
  ++g.delete_pairing;
  // Goes into the same list as the reboot in fake_system, which makes the order of the two
  // visible.
  g.order.push_back("delete pairing");
  return 0;
}
// Copies the packet, so the bytes can still be examined after the sender has gone on to the next
// one.
int fake_send(int, const void *p, int len) {
  g.sent.emplace_back(static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + len);
  return 0;
}

// Get commands hand out the settings held in g and set commands store them back and count. A
// handler that reads, changes and writes therefore works on the same values a test prepared, and a
// count of 0 shows that nothing was written. Codes not listed fail with -1.
int fake_camera(int code, void *arg) {
  switch (code) {
    case SDK_CMD_CAMERA_VENC_FORCE_IDR: g.idr.push_back(static_cast<camera_venc_chn_value *>(arg)->chn); return 0;
    case SDK_CMD_CAMERA_ISP_FLICKER_SET: g.flicker.push_back(*static_cast<int *>(arg)); return 0;
    case SDK_CMD_CAMERA_MOTION_PARAM_GET: *static_cast<camera_motion_param *>(arg) = g.motion; return 0;
    case SDK_CMD_CAMERA_MOTION_PARAM_SET:
      g.motion = *static_cast<camera_motion_param *>(arg);
      ++g.motion_sets;
      return 0;
    case SDK_CMD_CAMERA_AENC_PARAM_GET: *static_cast<aenc_info *>(arg) = g.aenc; return 0;
    case SDK_CMD_CAMERA_AENC_PARAM_SET:
      g.aenc = *static_cast<aenc_info *>(arg);
      ++g.aenc_sets;
      return 0;
    case SDK_CMD_CAMERA_VENC_PARAM_GET:
      // Only channel 0 has settings here; a handler asking for another channel gets a failure.
      if (static_cast<camera_venc_param *>(arg)->chn != 0) return -1;
      *static_cast<camera_venc_param *>(arg) = g.venc;
      return 0;
    case SDK_CMD_CAMERA_VENC_PARAM_SET:
      g.venc = *static_cast<camera_venc_param *>(arg);
      ++g.venc_sets;
      return 0;
    default: return -1;
  }
}

int fake_system(int code, void *arg) {
  switch (code) {
    case SDK_CMD_SYSTEM_TIME_SET: g.time_set.push_back(*static_cast<int32_t *>(arg)); return 0;
    case SDK_CMD_SYSTEM_REBOOT: g.order.push_back("reboot"); return 0;
    case SDK_CMD_SYSTEM_DEVICE_PARAM_GET: {
      // Fails before touching the caller's struct, as needed for the login test's case without a
      // version.
      if (g.device_param_fails) return -1;
      auto *info = static_cast<SystemDeviceInfo *>(arg);
      std::snprintf(info->software, sizeof(info->software), "%s", g.software.c_str());
      return 0;
    }
    default: return -1;
  }
}

int fake_network(int code, void *arg) {
  if (code != SDK_CMD_NETWORK_STA_WIFIINFO_SET) return -1;
  // Recorded before the result is returned, so a test of a failing network command can still see
  // which settings were handed over.
  g.wifi = *static_cast<network_wifi_info *>(arg);
  return g.wifi_result;
}

// A message payload: code head and the packed message (or raw bytes).
Bytes payload(int32_t code, const ProtobufCMessage *msg = nullptr, const Bytes &raw = {}) {
  // The result is the head, then the packed message, then the raw bytes. With a null message the
  // raw bytes are the whole body, which is how tests build bodies that do not decode.
  Bytes p(MSG_CODE_HEAD_LEN);
  msg_code_head_write(p.data(), code);
  if (msg != nullptr) {
    size_t n = protobuf_c_message_get_packed_size(msg);
    // Packing writes straight into the buffer, so it must have its full size first.
    p.resize(MSG_CODE_HEAD_LEN + n);
    protobuf_c_message_pack(msg, p.data() + MSG_CODE_HEAD_LEN);
  }
  p.insert(p.end(), raw.begin(), raw.end());
  return p;
}

// Two digits make one byte, so "0a0b" becomes 0x0a, 0x0b. A single digit left at the end is
// dropped.
Bytes from_hex(const std::string &hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

int handle(const Bytes &p) { return NVR_cmd_handle(p.data(), static_cast<int>(p.size())); }

// The camera's queued messages: code and body of each, in order.
struct Msg {
  // -1 stands for a packet too short to hold a code head.
  int32_t code;
  Bytes body;
};
// Empties the send queue through fake_send and splits each packet into code and body. Since it
// drains the queue, a second call returns only what was queued in between. The raw packets stay in
// g.sent until the next call, at the same positions as the returned messages as long as no packet
// was shorter than the message head.
std::vector<Msg> take_messages() {
  g.sent.clear();
  // Each call hands over queued data to the transport's send slot; the first result other than 0
  // ends the loop.
  while (NVR_Data_Send_Msg() == 0) {
  }
  std::vector<Msg> out;
  for (const Bytes &p : g.sent) {
    EXPECT_GE(p.size(), size_t(OMVEX_MSG_HEAD_LEN));
    // The check above only marks the test as failed and goes on, so a short packet has to be
    // skipped here.
    if (p.size() < size_t(OMVEX_MSG_HEAD_LEN)) continue;
    if (p.size() < size_t(NVR_MSG_BODY_OFFSET)) {
      out.push_back({-1, {}});  // a packet without code head (heartbeat)
      continue;
    }
    // The body is whatever follows the code head up to the end of the packet; it may be empty.
    out.push_back(
        {msg_code_head_code(p.data() + NVR_MSG_CODE_OFFSET), Bytes(p.begin() + NVR_MSG_BODY_OFFSET, p.end())});
  }
  return out;
}

template <typename T>
T *unpack(const ProtobufCMessageDescriptor &d, const Bytes &body) {
  // Works because a generated message struct begins with its ProtobufCMessage base. T has to match
  // the descriptor, which nothing here checks. The result is null if the body does not decode;
  // otherwise the caller owns it and passes it to release().
  return reinterpret_cast<T *>(protobuf_c_message_unpack(&d, nullptr, body.size(), body.data()));
}
void release(void *m) { protobuf_c_message_free_unpacked(static_cast<ProtobufCMessage *>(m), nullptr); }

class NvrCmd : public camd::test::RootTest {
 protected:
  void SetUp() override {
    g = Seen{};
    // Taken before anything below touches the table, so TearDown puts back what stood there before
    // the test.
    saved_ = g_NVR_tx_interface;
    NVR_data_deal_init();
    g_NVR_tx_interface.get_status = fake_status;
    g_NVR_tx_interface.set_status = fake_set_status;
    g_NVR_tx_interface.delete_pairing = fake_delete_pairing;
    g_NVR_tx_interface.send = fake_send;
    for (int code : {SDK_CMD_CAMERA_VENC_FORCE_IDR, SDK_CMD_CAMERA_ISP_FLICKER_SET, SDK_CMD_CAMERA_MOTION_PARAM_GET,
                     SDK_CMD_CAMERA_MOTION_PARAM_SET, SDK_CMD_CAMERA_AENC_PARAM_GET, SDK_CMD_CAMERA_AENC_PARAM_SET,
                     SDK_CMD_CAMERA_VENC_PARAM_GET, SDK_CMD_CAMERA_VENC_PARAM_SET})
      sdk_cmd_register(code, fake_camera, 1);
    for (int code : {SDK_CMD_SYSTEM_TIME_SET, SDK_CMD_SYSTEM_REBOOT, SDK_CMD_SYSTEM_DEVICE_PARAM_GET})
      sdk_cmd_register(code, fake_system, 1);
    sdk_cmd_register(SDK_CMD_NETWORK_STA_WIFIINFO_SET, fake_network, 1);
    // This switch lives outside g, so resetting g does not turn it off; a test that left it on
    // would let area reports into the next one.
    NVR_md_area_report_set(0);
  }
  void TearDown() override {
    NVR_data_deal_uninit();
    g_NVR_tx_interface = saved_;
  }
  NVR_tx_interface_t saved_{};
};

// Messages the camera has no row for, or that do not decode, get no answer.
TEST_F(NvrCmd, UnknownAndUndecodableMessagesGetNoReply) {
  // 0x0A announces field 1 with a length, and each 0xFF has the bit set that says the number goes
  // on, so the length is never completed.
  const Bytes garbage = {0x0A, 0xFF, 0xFF, 0xFF};  // a length running past the end
  struct Case {
    const char *what;
    Bytes payload;
  } cases[] = {
      {"code 2 (no row)", payload(2)},
      {"code 30 (a reply code)", payload(MSG_CODE_SET_WIFI_PARAM_RESP)},
      {"code 9 whose body does not decode", payload(MSG_CODE_CAMERA_UPGRADE, nullptr, garbage)},
      {"code 29 whose body does not decode", payload(MSG_CODE_SET_WIFI_PARAM, nullptr, garbage)},
      {"shorter than a code head", Bytes{29, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The result is -1 for a code without a handler as well as for a body or head that cannot be
    // read.
    EXPECT_EQ(handle(c.payload), -1);
    EXPECT_TRUE(take_messages().empty());
  }
  // The undecodable code 29 must fail before any Wi-Fi settings reach the network command.
  EXPECT_FALSE(g.wifi.has_value());
}

TEST_F(NvrCmd, StreamRequestsOnlyLogAndKeyFrameIsForcedOnBothChannels) {
  camd::test::LogCapture log(root);
  Kelvano__Messages__StartLiveStream start = KELVANO__MESSAGES__START_LIVE_STREAM__INIT;
  // Optional fields are packed only when their has_ flag is set; the value alone would not be
  // sent. Audio is left out here and is logged as 0.
  start.has_enablevideo = 1;
  start.enablevideo = 1;
  EXPECT_EQ(handle(payload(MSG_CODE_START_LIVE_STREAM, &start.base)), 0);
  EXPECT_EQ(handle(payload(MSG_CODE_STOP_LIVE_STREAM)), 0);
  // Starting a stream does not force a key frame by itself; that takes the separate request below.
  EXPECT_TRUE(g.idr.empty());
  EXPECT_EQ(handle(payload(MSG_CODE_REQUEST_KEY_FRAME)), 0);
  EXPECT_EQ(g.idr, (std::vector<int>{0, 1}));
  EXPECT_TRUE(log.contains("start live stream, enablevideo:1 enableaudio:0"));
  EXPECT_TRUE(log.contains("stop live stream"));
  EXPECT_TRUE(take_messages().empty());
}

TEST_F(NvrCmd, TimeIsSetFromTheLow32BitsAndTheZoneIsNotApplied) {
  Kelvano__Messages__SetSystemTime t = KELVANO__MESSAGES__SET_SYSTEM_TIME__INIT;
  t.has_utc_time = t.has_time_zone = 1;
  // This is 2^32 + 0x80000001. The low half, read as a signed 32-bit number, is -2147483647, and
  // that is what the time command must receive.
  t.utc_time = 0x1'8000'0001ull;
  t.time_zone = 8;
  EXPECT_EQ(handle(payload(MSG_CODE_SET_SYSTEM_TIME, &t.base)), 0);
  t.utc_time = 1700000000;
  EXPECT_EQ(handle(payload(MSG_CODE_SET_SYSTEM_TIME, &t.base)), 0);
  EXPECT_EQ(g.time_set, (std::vector<int32_t>{static_cast<int32_t>(0x80000001u), 1700000000}));
  // A body that does not decode sets nothing and still answers 0.
  EXPECT_EQ(handle(payload(MSG_CODE_SET_SYSTEM_TIME, nullptr, {0x08})), 0);
  // Still the two values from above: the broken body, a field tag without its value, added none.
  EXPECT_EQ(g.time_set.size(), 2u);
}

// A zone that no place uses is said to be refused; the clock is set all the
// same (the zone is never applied).
TEST_F(NvrCmd, TimeZoneOutsideTheWorldsZonesIsRefused) {
  camd::test::LogCapture log(root);
  Kelvano__Messages__SetSystemTime t = KELVANO__MESSAGES__SET_SYSTEM_TIME__INIT;
  t.has_utc_time = t.has_time_zone = 1;
  t.utc_time = 1700000000;
  // The accepted range is -12 to 14. The list has both ends, the first value beyond each, the
  // extremes of the type and 0.
  for (int32_t zone : {1000000, INT32_MIN, INT32_MAX, -13, 15, -12, 14, 0}) {
    t.time_zone = zone;
    EXPECT_EQ(handle(payload(MSG_CODE_SET_SYSTEM_TIME, &t.base)), 0);
  }
  // One entry for each of the eight zones, the five refused ones included.
  EXPECT_EQ(g.time_set.size(), 8u);
  for (int32_t zone : {1000000, INT32_MIN, INT32_MAX, -13, 15})
    EXPECT_EQ(log.count("time_zone:" + std::to_string(zone) + " refused"), 1) << zone;
  for (int32_t zone : {-12, 14, 0}) EXPECT_EQ(log.count("time_zone:" + std::to_string(zone) + " refused"), 0) << zone;
}

// UDP is passed on as protocol 2 and TCP as 1, with the port from the message. A refusal carries
// no info, although the message still names a type and a port. Without a result the status is left
// alone, yet the handler returns 0.
TEST_F(NvrCmd, LoginResultSetsTheConnectionStatus) {
  struct Case {
    const char *what;
    bool with_result;
    int code;
    Kelvano__Messages__ProtocolType type;
    std::vector<int> statuses;
    std::optional<NVR_login_info_t> info;
  } cases[] = {
      {"accepted over UDP", true, 0, KELVANO__MESSAGES__PROTOCOL_TYPE__UDP, {CONNECT_STATUS_LOGGED_IN}, {{2, 5000}}},
      {"accepted over TCP", true, 0, KELVANO__MESSAGES__PROTOCOL_TYPE__TCP, {CONNECT_STATUS_LOGGED_IN}, {{1, 5000}}},
      {"refused: system busy", true, 5, KELVANO__MESSAGES__PROTOCOL_TYPE__UDP, {CONNECT_STATUS_LOGIN_FAILED}, {}},
      {"no result", false, 0, KELVANO__MESSAGES__PROTOCOL_TYPE__UDP, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one test, so the records of the previous one are dropped here.
    g.statuses.clear();
    g.info.reset();
    Kelvano__Messages__Error result = KELVANO__MESSAGES__ERROR__INIT;
    result.has_code = 1;
    result.code = static_cast<Kelvano__Messages__Error__ErrorCode>(c.code);
    Kelvano__Messages__DeviceLoginResp resp = KELVANO__MESSAGES__DEVICE_LOGIN_RESP__INIT;
    // Left null, the field is absent from the packed message, which is different from a result
    // with code 0.
    if (c.with_result) resp.result = &result;
    resp.has_type = resp.has_port = 1;
    resp.type = c.type;
    resp.port = 5000;
    EXPECT_EQ(handle(payload(MSG_CODE_DEVICE_LOGIN_RESP, &resp.base)), 0);
    EXPECT_EQ(g.statuses, c.statuses);
    // Has to stop the test on a mismatch, because the lines below dereference both values.
    ASSERT_EQ(g.info.has_value(), c.info.has_value());
    if (c.info) {
      EXPECT_EQ(g.info->protocol, c.info->protocol);
      EXPECT_EQ(g.info->port, c.info->port);
    }
  }
}

// The motion settings' rules. Cells start with a pattern so that changed and
// kept flags can be told apart.
class NvrMotion : public NvrCmd {
 protected:
  void SetUp() override {
    // Must come first: it replaces g, and with it any settings made before.
    NvrCmd::SetUp();
    g.motion.sensitivity = 4;
    for (int i = 0; i < CAMERA_MOTION_RECTS; ++i) g.motion.rect[i].enable = (i % 3 == 0) ? 1 : 0;
    // Cells 8 to 15 all start on, so a map that turns 9 to 15 off shows in each of them. Among
    // cells 0 to 7 only 0, 3 and 6 are on, so a full first element shows as well.
    for (int i = 8; i < 16; ++i) g.motion.rect[i].enable = 1;
  }
  // Builds and handles one settings message. An empty optional leaves its field out of the
  // message, and an empty list gives a map without elements.
  int set(std::optional<uint32_t> sensitivity, std::vector<uint32_t> areas, std::optional<uint32_t> report) {
    Kelvano__Messages__CamMotionDetect md = KELVANO__MESSAGES__CAM_MOTION_DETECT__INIT;
    if (sensitivity) md.has_sensitivity = 1, md.sensitivity = *sensitivity;
    if (report) md.has_area_report_enable = 1, md.area_report_enable = *report;
    md.n_area_map = areas.size();
    // The message only points at the vector and at md, so it has to be packed before this function
    // returns.
    md.area_map = areas.data();
    Kelvano__Messages__SetCamMotionDetect m = KELVANO__MESSAGES__SET_CAM_MOTION_DETECT__INIT;
    m.motion_detect = &md;
    return handle(payload(MSG_CODE_SET_CAM_MOTION_DETECT, &m.base));
  }
  // The count is the number of cells given and the rest of the array stays 0. The list must fit
  // into info.cell, as the copy does not check.
  static camera_motion_area_info area_info(std::vector<uint8_t> cells) {
    camera_motion_area_info info{};
    info.count = static_cast<int32_t>(cells.size());
    std::copy(cells.begin(), cells.end(), info.cell);
    return info;
  }
  // area_map of each queued motion-area report.
  static std::vector<std::vector<uint32_t>> area_reports() {
    std::vector<std::vector<uint32_t>> out;
    for (const Msg &m : take_messages()) {
      // Messages of other kinds are taken off the queue too and are dropped here.
      if (m.code != MSG_CODE_MOTION_DETECT_AREA) continue;
      auto *a = unpack<Kelvano__Messages__MotionDetectArea>(kelvano__messages__motion_detect_area__descriptor, m.body);
      EXPECT_NE(a, nullptr);
      if (a == nullptr) continue;
      // The elements are copied out because release() frees the array they came from.
      out.emplace_back(a->area_map, a->area_map + a->n_area_map);
      release(a);
    }
    return out;
  }
};

TEST_F(NvrMotion, AreaReportSwitchAloneDoesNothingElse) {
  // Sensitivity 2 and a map travel along, but the presence of the switch, even with the value 0,
  // makes the handler ignore both.
  EXPECT_EQ(set(2, {0xFF}, 0), 0);
  EXPECT_EQ(g.motion_sets, 0);
  EXPECT_EQ(g.motion.sensitivity, 4);
  // With the switch off a triggered cell queues nothing. After the switch goes on below, the same
  // call gives one report.
  NVR_alarm_area_cb(area_info({3}));
  EXPECT_TRUE(area_reports().empty());
  EXPECT_EQ(set(std::nullopt, {}, 1), 0);
  EXPECT_EQ(g.motion_sets, 0);
  NVR_alarm_area_cb(area_info({3}));
  EXPECT_EQ(area_reports().size(), 1u);
}

TEST_F(NvrMotion, SensitivityStepsAndOthersKeepTheStoredValue) {
  struct Case {
    // Steps 0, 1 and 2 give 1, 3 and 5, that is twice the step plus one. Step 3 and the far too
    // large 1000 keep the stored 4. An absent step is not "keep": it gives 1, just as step 0 does.
    std::optional<uint32_t> step;
    int32_t expected;
  } cases[] = {{0, 1}, {1, 3}, {2, 5}, {3, 4}, {1000, 4}, {std::nullopt, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.step ? std::to_string(*c.step) : "absent");
    // 4 is a value that no step produces, so a kept setting cannot be mistaken for a written one.
    g.motion.sensitivity = 4;
    EXPECT_EQ(set(c.step, {}, std::nullopt), 0);
    EXPECT_EQ(g.motion.sensitivity, c.expected);
  }
}

TEST_F(NvrMotion, TwoElementMapSetsSixteenCellsAndKeepsTheRest) {
  const camera_motion_param before = g.motion;
  // Each element holds eight cells, lowest bit first. 0xFF turns on cells 0 to 7; 0x01 turns on
  // cell 8 and, by its seven zero bits, turns off 9 to 15. Cells from 16 on have no element and
  // keep their state.
  EXPECT_EQ(set(3, {0xFF, 0x01}, std::nullopt), 0);  // sensitivity 3 still applies the map
  EXPECT_EQ(g.motion_sets, 1);
  EXPECT_EQ(g.motion.sensitivity, 4);
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(g.motion.rect[i].enable, 1) << "cell " << i;
  for (int i = 9; i <= 15; ++i) EXPECT_EQ(g.motion.rect[i].enable, 0) << "cell " << i;
  for (int i = 16; i < CAMERA_MOTION_RECTS; ++i) EXPECT_EQ(g.motion.rect[i].enable, before.rect[i].enable) << i;
}

TEST_F(NvrMotion, MapLongerThanTheGridStopsAtItsLastCell) {
  // Forty elements carry 320 flags; those beyond CAMERA_MOTION_RECTS must be dropped rather than
  // written past the array.
  std::vector<uint32_t> areas(40, 0xFFFFFFFFu);
  EXPECT_EQ(set(1, areas, std::nullopt), 0);
  for (int i = 0; i < CAMERA_MOTION_RECTS; ++i) EXPECT_EQ(g.motion.rect[i].enable, 1) << i;
  // Bits above the eighth of an element are not cells.
  EXPECT_EQ(set(1, {0x100}, std::nullopt), 0);
  // The low eight bits of 0x100 are all zero, so the cells the previous map turned on go off
  // again.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g.motion.rect[i].enable, 0) << i;
}

TEST_F(NvrMotion, MessageWithoutSettingsChangesNothing) {
  Kelvano__Messages__SetCamMotionDetect m = KELVANO__MESSAGES__SET_CAM_MOTION_DETECT__INIT;
  // An absent motion_detect is an error, unlike one that is present but has no fields set.
  EXPECT_EQ(handle(payload(MSG_CODE_SET_CAM_MOTION_DETECT, &m.base)), -1);
  EXPECT_EQ(g.motion_sets, 0);
}

TEST_F(NvrMotion, TriggeredCellsAreReportedAsSixElements) {
  NVR_md_area_report_set(1);
  // Cell n sets bit n % 8 of element n / 8. So 3 gives 8 in element 0, 12 gives 16 in element 1,
  // and 47 gives 128 in element 5. Six elements cover cells 0 to 47, hence 48 and 199 leave no
  // trace while the 0 beside them still counts. An empty list is still reported, as six zeros.
  struct Case {
    std::vector<uint8_t> cells;
    std::vector<uint32_t> area_map;
  } cases[] = {
      {{3, 12, 47}, {8, 16, 0, 0, 0, 128}},
      {{48, 199, 0}, {1, 0, 0, 0, 0, 0}},  // cells from 48 on are not reported
      {{}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    NVR_alarm_area_cb(area_info(c.cells));
    EXPECT_EQ(area_reports(), std::vector<std::vector<uint32_t>>{c.area_map});
  }
  // A count beyond the cell array reads no further than the array.
  camera_motion_area_info info = area_info({47});
  info.count = 100000;
  NVR_alarm_area_cb(info);
  // The 1 in the first element comes from the unused entries of the array: they are 0, and the
  // oversized count makes them read as cell 0.
  EXPECT_EQ(area_reports(), (std::vector<std::vector<uint32_t>>{{1, 0, 0, 0, 0, 128}}));
  // Not logged in: nothing.
  g.status = CONNECT_STATUS_LINKED;
  // The report switch is still on here, so it is the connection status alone that holds the report
  // back.
  NVR_alarm_area_cb(area_info({3}));
  EXPECT_TRUE(area_reports().empty());
}

TEST_F(NvrCmd, MicVolumeTable) {
  // Volumes 1 to 5 unmute and set the level to 20 times the volume, so 3 gives 60. For 0 and for
  // the unknown 9 the microphone ends up muted with the stored level of 50.
  struct Case {
    uint32_t volume;
    int32_t mute, level;
  } cases[] = {{0, 1, 50}, {1, 0, 20}, {2, 0, 40}, {3, 0, 60}, {4, 0, 80}, {5, 0, 100}, {9, 1, 50}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.volume);
    g.aenc = aenc_info{};
    // Starting muted makes the unmuting by volumes 1 to 5 visible.
    g.aenc.mic_mute = 1;
    g.aenc.volume = 50;
    g.aenc.samplerate = 8000;
    g.aenc_sets = 0;
    Kelvano__Messages__SetMicVolume m = KELVANO__MESSAGES__SET_MIC_VOLUME__INIT;
    m.has_mic_volume = 1;
    m.mic_volume = c.volume;
    EXPECT_EQ(handle(payload(MSG_CODE_SET_MIC_VOLUME, &m.base)), 0);
    EXPECT_EQ(g.aenc_sets, 1);  // written back in every case
    EXPECT_EQ(g.aenc.mic_mute, c.mute);
    EXPECT_EQ(g.aenc.volume, c.level);
    // A field that the message does not mention has to survive the read and write back.
    EXPECT_EQ(g.aenc.samplerate, 8000);
  }
}

TEST_F(NvrCmd, FlickerModeSelectsFiftyOrSixtyHertz) {
  for (auto mode : {KELVANO__MESSAGES__ANTI_FLICKER_MODE__ANTI_FLICKER_60HZ,
                    KELVANO__MESSAGES__ANTI_FLICKER_MODE__ANTI_FLICKER_50HZ}) {
    Kelvano__Messages__SetAntiFlickerMode m = KELVANO__MESSAGES__SET_ANTI_FLICKER_MODE__INIT;
    m.has_mode = 1;
    m.mode = mode;
    EXPECT_EQ(handle(payload(MSG_CODE_SET_ANTI_FLICKER_MODE, &m.base)), 0);
  }
  // The camera command takes 2 for 60 Hz and 1 for 50 Hz, in the order the messages were sent.
  EXPECT_EQ(g.flicker, (std::vector<int>{2, 1}));
}

TEST_F(NvrCmd, DeletePairingClearsTheIdsThenReboots) {
  EXPECT_EQ(handle(payload(MSG_CODE_DELETE_PAIRING)), 0);
  // The order matters: the pairing has to be cleared before the reboot is requested.
  EXPECT_EQ(g.order, (std::vector<std::string>{"delete pairing", "reboot"}));
}

// The video gears: every number distinct, so a wrong index shows.
class NvrVideo : public NvrCmd {
 protected:
  void SetUp() override {
    NvrCmd::SetUp();
    app_param app{};
    // The last digit is the gear and the thousands tell the field: gear 1 is width 1001, height
    // 2001, time_x 3001, time_y 4001.
    for (int r = 0; r < 5; ++r) app.resolution_gear[r] = {1000 + r, 2000 + r, 3000 + r, 4000 + r};
    for (int m = 0; m < 3; ++m) {
      for (int i = 0; i < 3; ++i) {
        // The hundreds name the mode and the last digit the index: mode 1 with index 1 has bitrate
        // 201, min_qp 21 and max_qp 61.
        app.br_mode_gear[m].bitrate[i] = 100 * (m + 1) + i;
        app.br_mode_gear[m].min_qp[i] = 10 * (m + 1) + i;
        app.br_mode_gear[m].max_qp[i] = 40 + 10 * (m + 1) + i;
      }
      app.br_mode_gear[m].framerate = 5 + m;
    }
    nvr_app_param_set(app);
    // The size, bitrate and frame rate set here differ from those of all the gears, so a field
    // that was not written can be recognised.
    g.venc = camera_venc_param{};
    g.venc.width = 1920;
    g.venc.height = 1080;
    g.venc.bitrate = 999;
    g.venc.framerate = 15;
    g.venc.gop = 30;
    g.venc.type = 96;
  }
  void TearDown() override {
    // The gears are kept outside g and would reach later tests if they were not emptied here.
    nvr_app_param_set(app_param{});
    NvrCmd::TearDown();
  }
  // Takes plain numbers so that tests can also send values outside the enums.
  static int set(int resolution, int quality, int mode) {
    Kelvano__Messages__VideoImage image = KELVANO__MESSAGES__VIDEO_IMAGE__INIT;
    image.has_video_resolution = image.has_image_quality = image.has_trans_mode = 1;
    image.video_resolution = static_cast<Kelvano__Messages__VideoResolution>(resolution);
    image.image_quality = static_cast<Kelvano__Messages__ImageQuality>(quality);
    image.trans_mode = static_cast<Kelvano__Messages__VideoTransMode>(mode);
    Kelvano__Messages__SetVideoImage m = KELVANO__MESSAGES__SET_VIDEO_IMAGE__INIT;
    m.video_image = &image;
    return handle(payload(MSG_CODE_SET_VIDEO_IMAGE, &m.base));
  }
};

TEST_F(NvrVideo, HdMiddleHalfTakesGearOneAndASecondSetWritesNothing) {
  camd::test::LogCapture log(root);
  EXPECT_EQ(set(KELVANO__MESSAGES__VIDEO_RESOLUTION__HD, KELVANO__MESSAGES__IMAGE_QUALITY__MIDDLE,
                KELVANO__MESSAGES__VIDEO_TRANS_MODE__HALF_BW),
            0);
  // The new settings go out in a single write, not one for each field.
  EXPECT_EQ(g.venc_sets, 1);
  EXPECT_EQ(g.venc.chn, 0);
  EXPECT_EQ(g.venc.width, 1001);
  EXPECT_EQ(g.venc.height, 2001);
  EXPECT_EQ(g.venc.time_x, 3001);
  EXPECT_EQ(g.venc.time_y, 4001);
  EXPECT_EQ(g.venc.bitrate, 201);
  EXPECT_EQ(g.venc.minqp, 21);
  EXPECT_EQ(g.venc.maxqp, 61);
  EXPECT_EQ(g.venc.framerate, 6.0f);
  EXPECT_EQ(g.venc.gop, 30);  // the rest of the settings stay
  EXPECT_EQ(g.venc.type, 96);
  EXPECT_TRUE(
      log.contains("change video info -> [width:1001\theight:2001  bitrate:201 framerate:6 max_qp:61 min_qp:21]"));
  // The settings before the change are logged as well; both qp values are 0 there because SetUp
  // leaves them unset.
  EXPECT_TRUE(
      log.contains("change video info -> [width:1920\theight:1080  bitrate:999 framerate:15 max_qp:0 min_qp:0]"));
  EXPECT_EQ(set(KELVANO__MESSAGES__VIDEO_RESOLUTION__HD, KELVANO__MESSAGES__IMAGE_QUALITY__MIDDLE,
                KELVANO__MESSAGES__VIDEO_TRANS_MODE__HALF_BW),
            0);
  // The stored settings already equal the requested ones, so the count stays at 1.
  EXPECT_EQ(g.venc_sets, 1);
}

TEST_F(NvrVideo, ResolutionAndQualityPickTheirGears) {
  struct Case {
    int resolution, quality;
    // Resolution picks the size and also the qp index: 2 for VGA, 1 for HD, 0 for the others.
    // Quality picks only the bitrate: LOW 2, MIDDLE 1, HIGH 0. In the third mode VGA with LOW
    // therefore gives width 1002, min qp 32, max qp 72 and bitrate 302.
    int gear, qp;       // resolution gear and qp index
    int bitrate_index;  // -1: unchanged
  } cases[] = {
      {0, 0, 2, 2, 2},   // VGA, LOW
      {1, 2, 1, 1, 0},   // HD, HIGH
      {2, 1, 0, 0, 1},   // FULL_HD
      {3, 1, 3, 0, 1},   // S_HD
      {4, 1, 4, 0, 1},   // Q_HD
      {7, 9, 0, 0, -1},  // an unknown resolution is FULL_HD; an unknown quality keeps the bitrate
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.resolution) + "/" + std::to_string(c.quality));
    // Set again for each case: the last one must keep the stored bitrate, which would otherwise be
    // the 301 left by the case before it.
    g.venc.bitrate = 999;
    EXPECT_EQ(set(c.resolution, c.quality, KELVANO__MESSAGES__VIDEO_TRANS_MODE__QUARTER_BW), 0);
    EXPECT_EQ(g.venc.width, 1000 + c.gear);
    EXPECT_EQ(g.venc.minqp, 30 + c.qp);
    EXPECT_EQ(g.venc.maxqp, 70 + c.qp);
    EXPECT_EQ(g.venc.bitrate, c.bitrate_index < 0 ? 999 : 300 + c.bitrate_index);
    EXPECT_EQ(g.venc.framerate, 7.0f);
  }
}

TEST_F(NvrVideo, TransModeOutsideTheGearsIsRefused) {
  // There are three modes, 0 to 2, so 3 is the first number without a gear.
  EXPECT_EQ(set(1, 1, 3), -1);
  Kelvano__Messages__SetVideoImage m = KELVANO__MESSAGES__SET_VIDEO_IMAGE__INIT;
  EXPECT_EQ(handle(payload(MSG_CODE_SET_VIDEO_IMAGE, &m.base)), -1);  // no video_image
  // Neither refusal may leave a partial change behind.
  EXPECT_EQ(g.venc_sets, 0);
}

// A sender may put any number into an enum field, a negative one too (ten
// bytes of varint). Each handler reads it as that number: the mode, which
// picks a gear, refuses it; the others treat it as their rules say for a
// value they do not know.
TEST_F(NvrVideo, EnumFieldsOutsideTheirEnumAreReadAsNumbers) {
  // A negative enum value is widened to 64 bits before it is encoded, which gives nine ff bytes
  // and a closing 01.
  const std::string minus_one = "ffffffffffffffffff01";
  struct Case {
    const char *what;
    int32_t code;
    // Written by hand as tag, length and value. "0a0b18" opens field 1 with 11 bytes: the tag 18
    // of field 3, the mode, and the ten bytes of -1. In the bodies with "0a0f" the 15 bytes hold
    // resolution, quality and mode under the tags 08, 10 and 18.
    std::string body;  // hex
    int result;
    // Each case looks at a different record, so it brings its own check, run right after the
    // message was handled.
    std::function<void()> check;
  } cases[] = {
      {"video: mode -1 is refused", MSG_CODE_SET_VIDEO_IMAGE, "0a0b18" + minus_one, -1,
       [] { EXPECT_EQ(g.venc_sets, 0); }},
      {"video: resolution -1 is FULL_HD", MSG_CODE_SET_VIDEO_IMAGE, "0a0f08" + minus_one + "10021802", 0,
       [] {
         EXPECT_EQ(g.venc_sets, 1);
         // Quality 2 and mode 2 are valid in this body, so only the resolution falls back: gear 0,
         // qp index 0, bitrate 300.
         EXPECT_EQ(g.venc.width, 1000);
         EXPECT_EQ(g.venc.minqp, 30);
         EXPECT_EQ(g.venc.bitrate, 300);
       }},
      {"video: quality -1 keeps the bitrate", MSG_CODE_SET_VIDEO_IMAGE, "0a0f080110" + minus_one + "1802", 0,
       [] {
         EXPECT_EQ(g.venc_sets, 1);
         EXPECT_EQ(g.venc.width, 1001);
         // 999 is the value put back before each case; the size still changes to that of HD.
         EXPECT_EQ(g.venc.bitrate, 999);
       }},
      {"flicker: mode -1 is 60 Hz", MSG_CODE_SET_ANTI_FLICKER_MODE, "08" + minus_one, 0,
       [] { EXPECT_EQ(g.flicker, std::vector<int>{2}); }},
      {"login: result code -1 is a refusal", MSG_CODE_DEVICE_LOGIN_RESP, "0a0b08" + minus_one, 0,
       [] {
         EXPECT_EQ(g.statuses, std::vector<int>{CONNECT_STATUS_LOGIN_FAILED});
         EXPECT_FALSE(g.info.has_value());
       }},
      {"login: type -1 is not UDP", MSG_CODE_DEVICE_LOGIN_RESP, "0a02080018" + minus_one + "208827", 0,
       [] {
         EXPECT_EQ(g.statuses, std::vector<int>{CONNECT_STATUS_LOGGED_IN});
         ASSERT_TRUE(g.info.has_value());
         // Any type other than UDP counts as protocol 1. The port bytes 88 27 read as 8 + 39 * 128
         // = 5000.
         EXPECT_EQ(g.info->protocol, 1);
         EXPECT_EQ(g.info->port, 5000);
       }},
      {"upgrade: type -1 is an END (none under way: no reply)", MSG_CODE_CAMERA_UPGRADE, "08" + minus_one, 0,
       [] { EXPECT_TRUE(take_messages().empty()); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The checks expect only what the current message caused, so the records they read are reset
    // for each case.
    g.venc_sets = 0;
    g.venc.bitrate = 999;
    g.flicker.clear();
    g.statuses.clear();
    g.info.reset();
    EXPECT_EQ(handle(payload(c.code, nullptr, from_hex(c.body))), c.result);
    c.check();
  }
}

TEST_F(NvrCmd, WifiSettingIsAppliedAndAnsweredWithItsResult) {
  // Longer than the 63 characters that are passed on, so the cut shows in the applied name.
  const std::string long_ssid(100, 's');
  struct Case {
    const char *what;
    std::string ssid;
    std::optional<std::string> passwd;
    int bus_result;
    std::string applied_ssid, applied_pwd;
    // Any failure of the network command is told to the recorder as code 1 and success as 0; the
    // -1 of the bus is not passed on.
    int result_code;
  } cases[] = {
      {"applied", "home", std::string("secret12"), 0, "home", "secret12", 0},
      {"network command fails", "home", std::string("secret12"), -1, "home", "secret12", 1},
      {"texts cut at 63 characters, absent password empty", long_ssid, std::nullopt, 0, long_ssid.substr(0, 63), "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    g.wifi_result = c.bus_result;
    g.wifi.reset();
    // The message wants writable char pointers, so the texts are copied into locals that live
    // until the message is packed.
    std::string ssid = c.ssid, passwd = c.passwd.value_or("");
    Kelvano__Messages__SetWifiParam m = KELVANO__MESSAGES__SET_WIFI_PARAM__INIT;
    m.ssid = ssid.data();
    // Left null, the password is absent from the message, and the settings then carry an empty
    // one.
    if (c.passwd) m.passwd = passwd.data();
    // The result is 1, not 0, whether or not the network command worked; the outcome is told by
    // the reply alone.
    EXPECT_EQ(handle(payload(MSG_CODE_SET_WIFI_PARAM, &m.base)), 1);
    ASSERT_TRUE(g.wifi.has_value());
    EXPECT_EQ(std::string(g.wifi->ssid), c.applied_ssid);
    EXPECT_EQ(std::string(g.wifi->pwd), c.applied_pwd);
    auto msgs = take_messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].code, MSG_CODE_SET_WIFI_PARAM_RESP);
    auto *r =
        unpack<Kelvano__Messages__SetWifiParamResp>(kelvano__messages__set_wifi_param_resp__descriptor, msgs[0].body);
    ASSERT_NE(r, nullptr);
    // The result must be present even on success, as the next line reads the code through it.
    ASSERT_NE(r->result, nullptr);
    EXPECT_EQ(r->result->code, c.result_code);
    release(r);
  }
}

// Alarms: motion and PIR while logged in; nothing else, and nothing kept for later.
TEST_F(NvrCmd, AlarmsAreSentOnlyWhileLoggedIn) {
  g.status = CONNECT_STATUS_LINKED;
  // Dropped for good: time 111 must not turn up in the list gathered after the login below.
  NVR_alarm_cb(ALARM_FILTER_ALL, ALARM_EVENT_PIR, 111, 0);
  EXPECT_TRUE(take_messages().empty());
  g.status = CONNECT_STATUS_LOGGED_IN;
  NVR_alarm_cb(ALARM_FILTER_ALL, ALARM_EVENT_MOTION, 1700000001, 0);
  NVR_alarm_cb(ALARM_FILTER_ALL, 2, 1700000002, 0);  // neither motion nor PIR
  NVR_alarm_cb(ALARM_FILTER_ALL, ALARM_EVENT_PIR, 1700000003, 0);
  std::vector<std::pair<int, uint64_t>> alarms;
  for (const Msg &m : take_messages()) {
    ASSERT_EQ(m.code, MSG_CODE_ALARM_MSG);
    auto *a = unpack<Kelvano__Messages__AlarmMsg>(kelvano__messages__alarm_msg__descriptor, m.body);
    ASSERT_NE(a, nullptr);
    alarms.emplace_back(a->alarm_type, a->start_time);
    release(a);
  }
  // Two entries from three calls: event 2 left no message, and the times pass through unchanged
  // and in order.
  EXPECT_EQ(alarms,
            (std::vector<std::pair<int, uint64_t>>{{KELVANO__MESSAGES__ALARM_MSG_TYPE__ALARM_TYPE_MOTION, 1700000001},
                                                   {KELVANO__MESSAGES__ALARM_MSG_TYPE__ALARM_TYPE_PIR, 1700000003}}));
}

// The long software text is cut to its tail and gets a "v" in front. "1.2" is sent whole as
// "v1.2", so the cut is not simply made at the last dot, which would give "v2". If the device
// parameters cannot be read, the login still goes out, without a version.
TEST_F(NvrCmd, LoginCarriesTheVersionTail) {
  struct Case {
    bool fails;
    std::string software;
    std::optional<std::string> version;
  } cases[] = {{false, "IPC_V1.2.345678", "v345678"}, {false, "1.2", "v1.2"}, {true, "x", std::nullopt}};
  for (const Case &c : cases) {
    g.device_param_fails = c.fails;
    g.software = c.software;
    EXPECT_EQ(NVR_cmd_device_login(), 0);
    auto msgs = take_messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].code, MSG_CODE_DEVICE_LOGIN);
    auto *l = unpack<Kelvano__Messages__DeviceLogin>(kelvano__messages__device_login__descriptor, msgs[0].body);
    ASSERT_NE(l, nullptr);
    // Compares presence in both directions, so an empty text sent in place of an absent one would
    // fail as well.
    EXPECT_EQ(l->dev_version != nullptr, c.version.has_value());
    if (l->dev_version != nullptr && c.version) {
      EXPECT_EQ(std::string(l->dev_version), *c.version);
    }
    // The device id is left out of the login in each of the cases.
    EXPECT_EQ(l->dev_id, nullptr);
    release(l);
  }
}

TEST_F(NvrCmd, SignalLevelAndHeartbeat) {
  EXPECT_EQ(NVR_cmd_link_signal_report(4), 0);
  EXPECT_EQ(NVR_cmd_heartbeat(), 0);
  auto msgs = take_messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].code, MSG_CODE_SIGNAL_STATE);
  auto *s = unpack<Kelvano__Messages__SignalState>(kelvano__messages__signal_state__descriptor, msgs[0].body);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->level, 4u);
  release(s);
  // The heartbeat is a bare message head, so it is looked at as a raw packet. Its index is 1
  // because take_messages() keeps the sending order, with the signal report first.
  ASSERT_EQ(g.sent[1].size(), size_t(OMVEX_MSG_HEAD_LEN));
  // Byte 13 of the head holds the package type, the only thing that marks this packet as a
  // heartbeat, since it has no code.
  EXPECT_EQ(g.sent[1][13], PKG_TYPE_HEARTBEAT);
}

}  // namespace
