// The packet head, the message code head and message packets, byte for byte,
// and the schema's encodings that a recorder depends on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alarm.pb-c.h"
#include "commands/camera_upgrade.pb-c.h"
#include "log_capture.h"
#include "msg_packet.h"
#include "notifications/device_login.pb-c.h"
#include "signal_status.pb-c.h"
#include "temp_root.h"

namespace {

using camd::test::LogCapture;
using camd::test::RootTest;
using Bytes = std::vector<uint8_t>;

// Copies the head and as many bytes after it as head.size states, so the element's tail stays out
// of the comparison. The head must already be written, because its size alone decides how far the
// copy reads.
Bytes packet_of(const uint8_t *element) {
  Omvex_msg_head_t head = omvex_head_read(element);
  return Bytes(element, element + OMVEX_MSG_HEAD_LEN + head.size);
}

// log is built from root, which the base class must have constructed first. element has no
// initialiser, so zeros found behind a packet must have been put there by the build call.
class WireTest : public RootTest {
 protected:
  LogCapture log{root};
  uint8_t element[NVR_MSG_ELEMENT_LEN];
};

// Each case runs in a process of its own, so the packet counter starts at 0.
TEST_F(WireTest, PacketNumbersCountFromZeroOverEveryType) {
  // Media appears first and last: one counter shared by the types gives the last packet number 3,
  // while a counter per type would give it 1.
  const uint8_t types[] = {PKG_TYPE_MEDIA, PKG_TYPE_HEARTBEAT, PKG_TYPE_MSG, PKG_TYPE_MEDIA};
  for (uint32_t i = 0; i < std::size(types); ++i) {
    uint8_t buf[OMVEX_MSG_HEAD_LEN + 1];
    QorProto_Vop_MakePkgHead(buf + 1, 100 + i, types[i]);  // at an odd address
    Omvex_msg_head_t head = omvex_head_read(buf + 1);
    EXPECT_TRUE(omvex_is_magic(buf + 1));
    EXPECT_EQ(head.version, 1);
    EXPECT_EQ(head.sequence, i);
    EXPECT_EQ(head.size, 100 + i);
    EXPECT_EQ(head.type, types[i]);
  }
}

TEST_F(WireTest, SignalStateReportIsTwentyFourBytes) {
  uint8_t scratch[OMVEX_MSG_HEAD_LEN];
  // These five heads use up the numbers 0 to 4, so the packet built below carries sequence 5.
  for (int i = 0; i < 5; ++i) QorProto_Vop_MakePkgHead(scratch, 0, PKG_TYPE_MEDIA);

  Kelvano__Messages__SignalState state;
  kelvano__messages__signal_state__init(&state);
  state.has_level = 1;
  state.level = 3;
  ASSERT_EQ(QorProto_Build_Msg_Pkg(element, MSG_CODE_SIGNAL_STATE, &state.base), 0);
  // After the four magic bytes come version 1, sequence 5, size 10 and type 2, which makes a head
  // of 14 bytes. Size 10 covers the 8-byte code head and the 2-byte body, where 0x08 is field 1 as
  // a varint and 0x03 the level. Numbers go low byte first.
  const Bytes expected = {'Q', 'O', 'R', 'C', 0x01, 0x05, 0, 0, 0, 0x0A, 0, 0, 0, 0x02,
                          0x07, 0x20, 0, 0, 0x02, 0x01, 0, 0, 0x08, 0x03};
  EXPECT_EQ(packet_of(element), expected);
  // Behind the packet the element stays zero.
  for (int i = 24; i < NVR_MSG_ELEMENT_LEN; ++i) ASSERT_EQ(element[i], 0) << i;
}

TEST_F(WireTest, EmptyMotionAreaCarriesSixZeroRows) {
  uint32_t rows[6] = {};
  Kelvano__Messages__MotionDetectArea area;
  kelvano__messages__motion_detect_area__init(&area);
  // The count, not the values, decides what is packed: six zero rows still give six pairs of tag 8
  // and value 0, hence the 12 body bytes.
  area.n_area_map = 6;
  area.area_map = rows;
  ASSERT_EQ(QorProto_Build_Msg_Pkg(element, MSG_CODE_MOTION_DETECT_AREA, &area.base), 0);
  EXPECT_EQ(omvex_head_read(element).size, 8u + 12u);
  EXPECT_EQ(msg_code_head_code(element + NVR_MSG_CODE_OFFSET), MSG_CODE_MOTION_DETECT_AREA);
  const Bytes body(element + NVR_MSG_BODY_OFFSET, element + NVR_MSG_BODY_OFFSET + 12);
  EXPECT_EQ(body, (Bytes{8, 0, 8, 0, 8, 0, 8, 0, 8, 0, 8, 0}));
}

TEST_F(WireTest, BodyLimitIs5112Bytes) {
  struct Case {
    size_t text_len;  // DeviceLogin.dev_id: tag, two-byte length, text
    int result;
  };
  // A text of 5109 bytes plus one tag byte and two length bytes is exactly 5112; one character
  // more makes 5113 and must be refused.
  for (Case c : {Case{5109, 0}, Case{5110, -1}}) {
    SCOPED_TRACE(c.text_len);
    std::string text(c.text_len, 'x');
    Kelvano__Messages__DeviceLogin login;
    kelvano__messages__device_login__init(&login);
    login.dev_id = text.data();
    ASSERT_EQ(kelvano__messages__device_login__get_packed_size(&login), c.text_len + 3);
    // Old content of 0xAA cannot pass for the text, so an 'x' in the element's last byte proves
    // that the largest packet reaches it.
    std::memset(element, 0xAA, sizeof element);
    EXPECT_EQ(QorProto_Build_Msg_Pkg(element, MSG_CODE_DEVICE_LOGIN, &login.base), c.result);
    if (c.result == 0) {
      EXPECT_EQ(omvex_head_read(element).size, 5120u);
      EXPECT_EQ(element[NVR_MSG_ELEMENT_LEN - 1], 'x');
    }
  }
  EXPECT_EQ(log.count("protobuf packet size > max size"), 1);
  // The refused packet took no packet number: the next one is number 1.
  uint8_t head[OMVEX_MSG_HEAD_LEN];
  QorProto_Vop_MakePkgHead(head, 0, PKG_TYPE_HEARTBEAT);
  EXPECT_EQ(omvex_head_read(head).sequence, 1u);
}

TEST(WireFormat, RepeatedNumbersAreNotPacked) {
  std::vector<uint32_t> numbers(300);
  // The values run from 1 to 29004, so they need one, two and three varint bytes (the steps are at
  // 128 and 16384).
  for (uint32_t i = 0; i < numbers.size(); ++i) numbers[i] = i * 97 + 1;
  Kelvano__Messages__CameraUpgradePktLostInfo lost;
  kelvano__messages__camera_upgrade_pkt_lost_info__init(&lost);
  lost.n_pkt_array = numbers.size();
  lost.pkt_array = numbers.data();
  Bytes body(kelvano__messages__camera_upgrade_pkt_lost_info__get_packed_size(&lost));
  kelvano__messages__camera_upgrade_pkt_lost_info__pack(&lost, body.data());

  Bytes expected;
  for (uint32_t v : numbers) {
    expected.push_back(0x08);  // field 1, varint: every element its own tag
    // Seven bits go out at a time, lowest first, with bit 7 set while more follow. For 292 (0x124)
    // the cast keeps 0xA4, v becomes 2, and the bytes are A4 02.
    for (; v >= 0x80; v >>= 7) expected.push_back(static_cast<uint8_t>(v | 0x80));
    expected.push_back(static_cast<uint8_t>(v));
  }
  EXPECT_EQ(body, expected);

  // A null allocator selects the library's default one. The message returned belongs to the test
  // and has to go back through free_unpacked.
  auto *back = kelvano__messages__camera_upgrade_pkt_lost_info__unpack(nullptr, body.size(), body.data());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->n_pkt_array, numbers.size());
  EXPECT_TRUE(std::equal(numbers.begin(), numbers.end(), back->pkt_array));
  kelvano__messages__camera_upgrade_pkt_lost_info__free_unpacked(back, nullptr);
}

TEST(WireFormat, CodeHeadIsReadWhateverItsFixedBytes) {
  // The three heads differ just in their last four bytes; the reader must take the code from the
  // front and not check the rest.
  const uint8_t heads[][8] = {
      {0x02, 0x20, 0, 0, 2, 1, 0, 0},
      {0x02, 0x20, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x02, 0x20, 0, 0, 0, 0, 0, 0},
  };
  for (const auto &h : heads) EXPECT_EQ(msg_code_head_code(h), MSG_CODE_DEVICE_LOGIN_RESP);
  uint8_t out[8];
  msg_code_head_write(out, MSG_CODE_SET_WIFI_PARAM_RESP);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{30, 0, 0, 0, 2, 1, 0, 0}));
}

// What a recorder sends, as it reads on the camera; and bodies that do not
// decode are refused by the generated code, never read past.
TEST(WireFormat, LoginAnswerDecodesAndBrokenBodiesAreRefused) {
  // 0A 02 opens a two-byte sub-message holding code 0, 10 2A is token 42, 18 01 the type, and 20
  // 90 4E the port: 0x10 + 0x4E * 128 = 10000.
  const Bytes answer = {0x0A, 0x02, 0x08, 0x00, 0x10, 0x2A, 0x18, 0x01, 0x20, 0x90, 0x4E};
  auto *resp = kelvano__messages__device_login_resp__unpack(nullptr, answer.size(), answer.data());
  ASSERT_NE(resp, nullptr);
  ASSERT_NE(resp->result, nullptr);
  // The code sent is 0, so has_code is what tells a transmitted success from a field that was left
  // out.
  EXPECT_TRUE(resp->result->has_code);
  EXPECT_EQ(resp->result->code, KELVANO__MESSAGES__ERROR__ERROR_CODE__SUCCESS);
  EXPECT_EQ(resp->token, 42);
  EXPECT_EQ(resp->type, KELVANO__MESSAGES__PROTOCOL_TYPE__UDP);
  EXPECT_EQ(resp->port, 10000u);
  kelvano__messages__device_login_resp__free_unpacked(resp, nullptr);

  // Without its last byte the answer ends in 0x90, whose bit 7 promises another byte. The second
  // body announces 127 bytes and has one; the third announces 4294967295.
  const Bytes broken[] = {
      Bytes(answer.begin(), answer.end() - 1),  // truncated varint
      {0x0A, 0x7F, 0x08},                       // sub-message longer than the body
      {0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},     // length field past everything
      {0xFF, 0xFF, 0xFF},                       // garbage tag
  };
  for (const Bytes &b : broken) {
    EXPECT_EQ(kelvano__messages__device_login_resp__unpack(nullptr, b.size(), b.data()), nullptr);
  }
}

}  // namespace
