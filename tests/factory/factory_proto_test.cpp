// The factory message format: heads, items, lookups and the media frame head.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "factory_message.h"
#include "proto_msg.h"
#include "temp_root.h"

namespace {

using camd::factory::encode;
using camd::factory::encode_head;
using camd::factory::encode_item;
using camd::factory::FactoryMessage;

// msg points into bytes, so bytes has to be declared first, and a copied Buffer would still write
// into the first one. The 'x' filling shows which bytes a call has touched.
struct Buffer {
  std::vector<char> bytes;
  ProtoMsg msg;
  explicit Buffer(int size) : bytes(size_t(size) + 1, 'x'), msg{bytes.data(), 0, size} {}
  std::string text() const { return std::string(msg.data, size_t(msg.len)); }
};

class FactoryProto : public camd::test::RootTest {};

// A head is fourteen characters: 0100, the command as four decimal digits and the body length as
// six hex digits. 10000 and -1000 both need five characters, so they are refused with 0.
TEST_F(FactoryProto, HeadAcceptsFourDigitCommandsOnly) {
  struct Case {
    int command;
    int result;
    std::string head;
  } cases[] = {
      {9, 14, "01000009000000"},
      {2001, 14, "01002001000000"},
      {10000, 0, ""},
      {-1000, 0, ""},
  };
  for (const Case &c : cases) {
    Buffer b(64);
    EXPECT_EQ(PROTO_MakeDataHead(&b.msg, c.command), c.result) << c.command;
    EXPECT_EQ(b.text(), c.head) << c.command;
    if (c.result == 0) {
      EXPECT_EQ(b.bytes[0], 'x') << "a refused head leaves the buffer";
    }
  }
}

TEST_F(FactoryProto, RetItemGivesTheExact26Bytes) {
  Buffer b(64);
  ASSERT_EQ(PROTO_MakeDataHead(&b.msg, 11), 14);
  EXPECT_EQ(PROTO_AddOneItem(&b.msg, "Ret", "1", 1), 26);
  // The item takes 2 hex digits of name length, 6 of value length, 3 of name and 1 of value: 14 +
  // 12 = 26. Adding it also rewrites the head's body length from 000000 to 00000c.
  EXPECT_EQ(b.text(), "0100001100000c03000001Ret1");
}

// The two-digit hex name length ends at 255 and the six-digit value length at 0xffffff. The 1024
// byte buffer has room for the long name, so only its length can refuse it. The last row would
// need 14 + 8 + 4 + 30 = 56 bytes of 40.
TEST_F(FactoryProto, ItemRefusalsLeaveTheMessageAsItWas) {
  std::string long_name(256, 'n');
  struct Case {
    const char *what;
    const char *name;
    int value_len;
    int size;
  } cases[] = {
      {"null name", nullptr, 1, 64},
      {"name of 256", long_name.c_str(), 1, 1024},
      {"value of 0x1000000", "Big", 0x1000000, 64},
      {"negative value length", "Neg", -1, 64},
      {"beyond capacity", "Data", 30, 40},
  };
  for (const Case &c : cases) {
    Buffer b(c.size);
    ASSERT_EQ(PROTO_MakeDataHead(&b.msg, 10), 14);
    // The copy covers the whole capacity, filler included, so a write past msg.len would show too.
    std::string before(b.bytes.data(), size_t(c.size));
    EXPECT_EQ(PROTO_AddOneItem(&b.msg, c.name, nullptr, c.value_len), -1) << c.what;
    EXPECT_EQ(b.msg.len, 14) << c.what;
    EXPECT_EQ(std::string(b.bytes.data(), size_t(c.size)), before) << c.what;
  }
  Buffer none(64);
  EXPECT_EQ(PROTO_AddOneItem(&none.msg, "Ret", "1", 1), -1) << "no head";
}

TEST_F(FactoryProto, EmptyValuesAndNamesAreItemsOfTheirOwn) {
  Buffer b(64);
  PROTO_MakeDataHead(&b.msg, 10);
  EXPECT_EQ(PROTO_AddOneItem(&b.msg, "Empty", "", 0), 14 + 8 + 5);
  EXPECT_EQ(PROTO_AddOneItem(&b.msg, "", "v", 1), 14 + 8 + 5 + 8 + 1);
  // The body is 13 + 9 = 22 bytes, 0x16 in the head.
  EXPECT_EQ(b.text(), "0100001000001605000000Empty00000001v");
  const char *v = nullptr;
  int n = -1;
  EXPECT_EQ(PROTO_GetValueByName(b.msg.data, "Empty", &v, &n), 1);
  EXPECT_EQ(n, 0);
}

// The stored name's length decides how much of the wanted name is compared: stored Command matches
// the first 7 characters of Command_Param, and a stored empty name matches anything. The first
// match wins, so a name that begins another one has to come after it. An item must also end within
// the body: Ret takes 12 bytes, and a body length of 11 hides it.
TEST_F(FactoryProto, LookupMatchesOverTheStoredNameLength) {
  struct Case {
    const char *what;
    std::string message;
    const char *name;
    int found;
    std::string value;
  } cases[] = {
      {"exact", encode({10, {{"Command_Param", "2009"}}}), "Command_Param", 1, "2009"},
      {"stored prefix answers", encode({10, {{"Command", "Start"}, {"Command_Param", "2009"}}}), "Command_Param", 1,
       "Start"},
      {"longer stored name does not", encode({10, {{"Command_Param", "2009"}}}), "Command", 0, ""},
      {"empty name answers all", encode({10, {{"", "any"}, {"Ret", "1"}}}), "Ret", 1, "any"},
      {"first wins", encode({10, {{"Ret", "1"}, {"Ret", "2"}}}), "Ret", 1, "1"},
      {"missing", encode({10, {{"Ret", "1"}}}), "Type", 0, ""},
      {"non-hex body length", "0100001000000g" + encode_item("Ret", "1"), "Ret", 0, ""},
      {"item past the body", encode_head(10, 11) + encode_item("Ret", "1"), "Ret", 0, ""},
      {"value length past the body", encode_head(10, 12) + "03ffffffRet1", "Ret", 0, ""},
      {"item head cut by the body", encode_head(10, 4) + "03000001Ret1", "Ret", 0, ""},
  };
  for (const Case &c : cases) {
    // Both outputs start with values no lookup gives, so a failed one has to write the null and
    // the 0 itself.
    const char *v = reinterpret_cast<const char *>(1);
    int n = -1;
    EXPECT_EQ(PROTO_GetValueByName(c.message.c_str(), c.name, &v, &n), c.found) << c.what;
    if (c.found == 1) {
      EXPECT_EQ(std::string(v, size_t(n)), c.value) << c.what;
    } else {
      EXPECT_EQ(v, nullptr) << c.what;
      EXPECT_EQ(n, 0) << c.what;
    }
  }
}

TEST_F(FactoryProto, HeadFieldsReadAsFarAsTheyAreDigits) {
  EXPECT_EQ(PROTO_GetPackDataLen("01000010abcdef"), 0xabcdef);
  EXPECT_EQ(PROTO_GetPackDataLen("0100001000001g"), 1);
  EXPECT_EQ(PROTO_GetCommand("01002001000000"), 2001);
  char head[15] = "01000010000000";
  EXPECT_EQ(PROTO_SetDataPackLen(head, 0x1fff2), 0x1fff2);
  EXPECT_STREQ(head, "0100001001fff2");
}

TEST_F(FactoryProto, MediaMessageReservesTheDataValue) {
  Buffer b(200);
  // Head 14, Ret item 12, Type item 8 + 4 + 5 = 17 and Data item 8 + 4 + 40 = 52 make 95. The 40
  // value bytes count although the second argument is null.
  EXPECT_EQ(PROTO_MakeAVDataMsg(&b.msg, nullptr, "Video", 40), 83 - 28 + 40);
  auto m = camd::factory::decode(b.text());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->command, 9);
  ASSERT_EQ(m->items.size(), 3u);
  EXPECT_EQ(m->get("Ret"), "1");
  EXPECT_EQ(m->get("Type"), "Video");
  EXPECT_EQ(m->get("Data").size(), 40u);
}

TEST_F(FactoryProto, FixedMessagesHaveTheirItems) {
  Buffer b(200);
  EXPECT_GT(PROTO_MakeRegistMsg(&b.msg, "SN1", "cam"), 0);
  EXPECT_EQ(b.text(), encode({1, {{"DeviceSerial", "SN1"}, {"DeviceName", "cam"}}}));
  EXPECT_EQ(PROTO_MakeUpdateTimeMsg(&b.msg), 14);
  EXPECT_EQ(b.text(), "01000003000000");
  EXPECT_GT(PROTO_MakeReplyTimeMsg(&b.msg), 0);
  EXPECT_EQ(b.text(), encode({4, {{"Ret", "1"}}}));
  EXPECT_EQ(PROTO_MakeHeartBeatMsg(&b.msg), 14);
  EXPECT_EQ(b.text(), "01000005000000");
  EXPECT_GT(PROTO_MakeSdpMsg(&b.msg, "v=0"), 0);
  EXPECT_EQ(b.text(), encode({7, {{"Ret", "1"}, {"Data", "v=0"}}}));
}

TEST_F(FactoryProto, FrameHeadWordsAreBigEndian) {
  // Video gives kind 1 for a key frame and 2 otherwise, while audio gives 50 even with key set. An
  // extra of 0xff on video fills the whole word; the 7 on audio is dropped.
  struct Case {
    bool audio;
    int32_t type;
    int32_t key;
    uint8_t extra;
    uint32_t kind, media, codec, extra_word;
  } cases[] = {
      {false, 96, 1, 0, 1, 1, 12, 0},          {false, 265, 0, 0xff, 2, 1, 13, 0xffffffff},
      {true, 19, 1, 7, 50, 2, 52, 0},          {true, 37, 1, 0, 50, 2, 51, 0},
      {true, 23, 1, 0, 50, 2, 54, 0},          {true, 20, 1, 0, 50, 2, 53, 0},
      {true, 99, 1, 0, 50, 2, 0, 0},
  };
  for (const Case &c : cases) {
    FactureFrameHead h{};
    PROTO_FillFrameHead(&h, c.audio, c.type, c.key, 1234, 25, 0x100000040ull, c.extra);
    EXPECT_EQ(ntohl(h.kind), c.kind) << c.type;
    EXPECT_EQ(ntohl(h.media), c.media) << c.type;
    EXPECT_EQ(ntohl(h.length), 1234u);
    EXPECT_EQ(ntohl(h.rate), 25u);
    EXPECT_EQ(ntohl(h.pts_ms), 0x40u) << "low 32 bits of the millisecond time stamp";
    EXPECT_EQ(ntohl(h.codec), c.codec) << c.type;
    EXPECT_EQ(ntohl(h.extra), c.extra_word) << c.type;
  }
}

}  // namespace
