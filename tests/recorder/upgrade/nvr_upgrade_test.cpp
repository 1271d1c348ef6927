// The upgrade over the link: START's limits, the blocks and the lost map, the
// lost list and the end of a transfer, through the handler of message code 9
// and the block entry of the receive path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/camera_upgrade.pb-c.h"
#include "log_capture.h"
#include "md5.h"
#include "msg_packet.h"
#include "nvr_cmd.h"
#include "nvr_data.h"
#include "nvr_data_state.h"
#include "nvr_upgrade.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The path the fake staging hands to the upgrade code; the tests read the stored image back from
// it.
constexpr const char kStaged[] = "/mnt/npc/upgrade.bin";

// The system module's side: staging preparation, restart, reboot.
int g_init_result = 0;
int g_inits = 0, g_starts = 0, g_reboots = 0;

// Counts each attempt but writes the path, terminator included, only on success. A nonzero
// g_init_result thus plays a staging that cannot be prepared.
int fake_init(int, void *arg) {
  ++g_inits;
  if (g_init_result == 0) std::memcpy(arg, kStaged, sizeof kStaged);
  return g_init_result;
}
// Counts the request and returns 0, so applying the image stays visible without anything being
// restarted.
int fake_start(int, void *) { return ++g_starts, 0; }
int fake_reboot(int, void *) { return ++g_reboots, 0; }

struct Report {
  int32_t code;
  Bytes body;
};

std::string md5_of(const Bytes &b) { return camd::md5_hex_of(b.data(), b.size()); }

// The i / 251 term shifts the pattern as it goes on, since i * 7 alone repeats every 256 bytes:
// byte 0 is 0 and byte 256 is 1. A block stored at the wrong offset therefore shows up in the
// content and its MD5.
Bytes image(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
  return b;
}

// Plays the recorder's side. Messages go in packed, as they would arrive, and what the camera
// sends back is read from its send queue, so the tests see results only through the same formats
// as the recorder.
class NvrUpgrade : public camd::test::RootTest {
 protected:
  void SetUp() override {
    g_init_result = 0;
    g_inits = g_starts = g_reboots = 0;
    // The transfer state is global to the process, so one left open by an earlier test would make
    // the next START count as a repeat.
    NVR_Upgrade_Reset();
    // Creates the send queue that reports() empties; without it there is nowhere to look for
    // results.
    ASSERT_EQ(NVR_data_deal_init(), 0);
    sdk_cmd_register(SDK_CMD_SYSTEM_UPGRADE_INIT, fake_init, 1);
    sdk_cmd_register(SDK_CMD_SYSTEM_UPGRADE_START, fake_start, 1);
    sdk_cmd_register(SDK_CMD_SYSTEM_REBOOT, fake_reboot, 1);
    // Writing a file here makes sure the staging directory exists before the first block is
    // stored.
    root.write("/mnt/npc/.keep", "");
  }
  void TearDown() override {
    NVR_Upgrade_Reset();
    NVR_data_deal_uninit();
    // The handlers are taken out again so that the fakes do not stay registered for tests outside
    // this fixture.
    for (int code : {SDK_CMD_SYSTEM_UPGRADE_INIT, SDK_CMD_SYSTEM_UPGRADE_START, SDK_CMD_SYSTEM_REBOOT})
      sdk_cmd_unregister(code);
  }

  // The return value is the handler's own: 1 when it wrote an answer into reply, 0 when there is
  // none to send, -1 for a body it cannot decode.
  static int handle(const ProtobufCMessage &m, uint8_t *reply) {
    Bytes body(protobuf_c_message_get_packed_size(&m));
    protobuf_c_message_pack(&m, body.data());
    return NVR_cmd_upgrade_handle(body.data(), int(body.size()), reply, MSG_CODE_CAMERA_UPGRADE);
  }
  // START; the result code of the answer, or -1 without one.
  static int start(uint32_t packet_len, uint32_t file_size) {
    // Besides the result code, this returns -1 when no answer was written and -2 when the answer
    // cannot be decoded or carries no result.
    Kelvano__Messages__CameraUpgrade m = KELVANO__MESSAGES__CAMERA_UPGRADE__INIT;
    m.has_type = 1;
    m.type = KELVANO__MESSAGES__UPGRADE_TYPE__UPGRADE_SEND_START;
    m.has_packet_len = m.has_file_size = 1;
    m.packet_len = packet_len;
    m.file_size = file_size;
    Bytes reply(NVR_MSG_ELEMENT_LEN);
    if (handle(m.base, reply.data()) != 1) return -1;
    EXPECT_EQ(msg_code_head_code(reply.data() + NVR_MSG_CODE_OFFSET), MSG_CODE_CAMERA_UPGRADE_RESP);
    // The size in the outer head covers the code head as well as the body, so the code head is
    // subtracted to get the protobuf length.
    uint32_t size = omvex_head_read(reply.data()).size;
    auto *resp = kelvano__messages__camera_upgrade_resp__unpack(nullptr, size - MSG_CODE_HEAD_LEN,
                                                                reply.data() + NVR_MSG_BODY_OFFSET);
    EXPECT_NE(resp, nullptr);
    if (resp == nullptr || resp->result == nullptr) return -2;
    EXPECT_TRUE(resp->has_type);
    EXPECT_EQ(resp->type, KELVANO__MESSAGES__UPGRADE_TYPE__UPGRADE_SEND_START);
    int code = resp->result->code;
    kelvano__messages__camera_upgrade_resp__free_unpacked(resp, nullptr);
    return code;
  }
  static int end(const char *md5) {
    Kelvano__Messages__CameraUpgrade m = KELVANO__MESSAGES__CAMERA_UPGRADE__INIT;
    m.has_type = 1;
    m.type = KELVANO__MESSAGES__UPGRADE_TYPE__UPGRADE_SEND_END;
    // A null pointer leaves the optional field out of the packed message, which is how the case
    // without an MD5 is made. The casts only satisfy the generated struct; packing does not write
    // to the strings.
    m.md5 = const_cast<char *>(md5);
    m.version = const_cast<char *>("v1.2.3");
    // END has no direct answer, so no reply buffer is passed; its outcome arrives through the send
    // queue.
    return handle(m.base, nullptr);
  }
  // Block number n (from 1) of img cut into blocks of len.
  static int put(const Bytes &img, uint32_t len, uint32_t n) {
    // For 450 bytes in blocks of 100, block 5 starts at 400 and is cut to 50 bytes. The number
    // must lie within the image, as the subtraction below would wrap for a later one.
    size_t off = size_t(n - 1) * len;
    size_t count = std::min<size_t>(len, img.size() - off);
    return NVR_Upgrade_Data_Put(img.data() + off, int(count), n);
  }
  // What the camera queued for the recorder, oldest first.
  static std::vector<Report> reports() {
    std::vector<Report> out;
    Bytes e(NVR_MSG_ELEMENT_LEN);
    // Popping empties the queue, so each call returns just what was queued since the one before.
    while (array_queue_pop(nvr_data().send_queue, e.data()) == 0) {
      uint32_t size = omvex_head_read(e.data()).size;
      out.push_back({msg_code_head_code(e.data() + NVR_MSG_CODE_OFFSET),
                     Bytes(e.begin() + NVR_MSG_BODY_OFFSET, e.begin() + OMVEX_MSG_HEAD_LEN + size)});
    }
    return out;
  }
  // The list is copied out before the decoded message is freed, as pkt_array belongs to that
  // message.
  static std::vector<uint32_t> lost_list(const Report &r) {
    EXPECT_EQ(r.code, MSG_CODE_UPGRADE_PKT_LOST_INFO);
    auto *m = kelvano__messages__camera_upgrade_pkt_lost_info__unpack(nullptr, r.body.size(), r.body.data());
    if (m == nullptr) return {};
    std::vector<uint32_t> out(m->pkt_array, m->pkt_array + m->n_pkt_array);
    kelvano__messages__camera_upgrade_pkt_lost_info__free_unpacked(m, nullptr);
    return out;
  }
  static int result_of(const Report &r) {
    EXPECT_EQ(r.code, MSG_CODE_UPGRADE_RESULT);
    auto *m = kelvano__messages__camera_upgrade_resp__unpack(nullptr, r.body.size(), r.body.data());
    if (m == nullptr || m->result == nullptr) return -1;
    // The final result shares its message type with START's answer; the absent type field and the
    // message code tell them apart.
    EXPECT_FALSE(m->has_type);
    int code = m->result->code;
    kelvano__messages__camera_upgrade_resp__free_unpacked(m, nullptr);
    return code;
  }
  std::string staged() const { return root.read(kStaged); }
};

TEST_F(NvrUpgrade, StartChecksItsLimits) {
  struct Case {
    uint32_t packet_len, file_size;
    int answer;
  } cases[] = {
      {1024, 3145728, 0},      // the largest image
      {1024, 3145729, 1},      // one byte more
      {0, 1000, 1},            // no block length
      {1024, 0, 1},            // no file
      {1024, 0x80000000u, 1},  // past the int range
      {0x80000000u, 1000, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.packet_len) + " " + std::to_string(c.file_size));
    // An accepted START leaves a transfer open, and the next case would then be answered as a
    // repeat without its limits being checked.
    NVR_Upgrade_Reset();
    g_inits = 0;
    camd::test::LogCapture log(root);
    EXPECT_EQ(start(c.packet_len, c.file_size), c.answer);
    EXPECT_EQ(NVR_Upgrade_Status_Get(), c.answer == 0 ? 1 : 0);
    // A refused START must not reach the staging preparation, so the limits have to be checked
    // first.
    EXPECT_EQ(g_inits, c.answer == 0 ? 1 : 0);
    if (c.answer != 0) {
      // A size past the int range is taken as -1.
      auto as_int = [](uint32_t v) { return v > 0x7FFFFFFFu ? -1 : int(v); };
      // For a file size of 0x80000000 and blocks of 1024 the logged pair is (-1, 1024).
      EXPECT_TRUE(log.contains("sdk upgrade init error (" + std::to_string(as_int(c.file_size)) + ", " +
                               std::to_string(as_int(c.packet_len)) + ")!"));
    }
  }
}

// A repeated START is answered with success but changes nothing, so a recorder that missed the
// first answer can ask again without losing the stored blocks.
TEST_F(NvrUpgrade, SecondStartKeepsTheTransfer) {
  Bytes img = image(300);
  ASSERT_EQ(start(100, 300), 0);
  EXPECT_EQ(put(img, 100, 1), 0);
  EXPECT_EQ(put(img, 100, 2), 0);
  camd::test::LogCapture log(root);
  EXPECT_EQ(start(100, 300), 0);
  EXPECT_TRUE(log.contains("upgrade is init !"));
  EXPECT_EQ(g_inits, 1);            // the staging is not prepared again
  EXPECT_EQ(put(img, 100, 2), -1);  // the last block stored is still 2
  EXPECT_EQ(put(img, 100, 3), 0);
  // The blocks that came before the repeated START are part of the image.
  std::string md5 = md5_of(img);
  EXPECT_EQ(end(md5.c_str()), 0);
  // A single report with result 0 also shows that no block was noted as lost by the repeat.
  auto r = reports();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(result_of(r[0]), 0);
  EXPECT_EQ(g_starts, 1);
  EXPECT_EQ(staged(), std::string(img.begin(), img.end()));
}

TEST_F(NvrUpgrade, MissingBlocksAreAskedForAndTheResentImageIsApplied) {
  Bytes img = image(450);  // five blocks, the last one short
  ASSERT_EQ(start(100, 450), 0);
  // The block bookkeeping prints to standard output and not to the log, so it is captured
  // separately.
  testing::internal::CaptureStdout();
  // Block 5 arriving after 2 is accepted at once, and the numbers skipped between them, 3 and 4,
  // go into the lost map.
  for (uint32_t n : {1u, 2u, 5u}) EXPECT_EQ(put(img, 100, n), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("lost update file data pkt 5 2...\nlost okt no: 3\nlost okt no: 4\n"), std::string::npos) << out;

  std::string md5 = md5_of(img);
  // With blocks outstanding, END only asks for them: the MD5 is not judged yet and the transfer
  // stays open for the resent blocks.
  EXPECT_EQ(end(md5.c_str()), 0);
  auto r = reports();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(lost_list(r[0]), (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(g_reboots + g_starts, 0);

  testing::internal::CaptureStdout();
  // Both numbers are below the last one received, 5, and are taken only because the lost map holds
  // them. Each goes to its own offset, as the comparison with the full image further down proves.
  EXPECT_EQ(put(img, 100, 3), 0);
  EXPECT_EQ(put(img, 100, 4), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("erase key map: 3\nerase key map: 4\n"), std::string::npos) << out;
  camd::test::LogCapture log(root);
  EXPECT_EQ(end(md5.c_str()), 0);
  r = reports();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(result_of(r[0]), 0);
  EXPECT_EQ(g_starts, 1);
  EXPECT_EQ(g_reboots, 0);
  EXPECT_EQ(staged(), std::string(img.begin(), img.end()));
  EXPECT_TRUE(log.contains("check md5:" + md5 + "  file md5:" + md5 + ", check right, start upgrade !"));
  EXPECT_EQ(NVR_Upgrade_Status_Get(), 1);  // until the restart
}

TEST_F(NvrUpgrade, RepeatedAndOlderBlocksAreDropped) {
  Bytes img = image(300);
  ASSERT_EQ(start(100, 300), 0);
  EXPECT_EQ(put(img, 100, 1), 0);
  EXPECT_EQ(put(img, 100, 2), 0);
  // Neither copy is in the lost map, and neither number is above the last one stored, so both are
  // dropped without ending the transfer.
  EXPECT_EQ(put(img, 100, 2), -1);
  EXPECT_EQ(put(img, 100, 1), -1);
  EXPECT_EQ(put(img, 100, 3), 0);
  std::string md5 = md5_of(img);
  EXPECT_EQ(end(md5.c_str()), 0);
  auto r = reports();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(result_of(r[0]), 0);  // the copies were neither stored nor counted
  EXPECT_EQ(staged(), std::string(img.begin(), img.end()));
}

TEST_F(NvrUpgrade, AtMostThreeHundredMissingBlocksAreAskedFor) {
  // The two rounds sit on either side of the limit: 300 missing blocks are still requested, while
  // 301 fail the transfer.
  for (uint32_t missing : {300u, 301u}) {
    SCOPED_TRACE(missing);
    NVR_Upgrade_Reset();
    g_reboots = 0;
    // For 300 missing blocks the image has 302 bytes; blocks 1 and 302 arrive, leaving 2 to 301 to
    // be asked for.
    Bytes img = image(missing + 2);  // blocks of one byte: the first and the last arrive
    ASSERT_EQ(start(1, uint32_t(img.size())), 0);
    // Captured and thrown away, to keep hundreds of lines about lost blocks out of the test
    // output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(put(img, 1, 1), 0);
    EXPECT_EQ(put(img, 1, missing + 2), 0);
    testing::internal::GetCapturedStdout();
    camd::test::LogCapture log(root);
    std::string md5 = md5_of(img);
    int r_end = end(md5.c_str());
    auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    if (missing == 300) {
      EXPECT_EQ(r_end, 0);
      std::vector<uint32_t> want;
      for (uint32_t n = 2; n <= 301; ++n) want.push_back(n);
      EXPECT_EQ(lost_list(r[0]), want);
      EXPECT_EQ(g_reboots, 0);
      EXPECT_EQ(NVR_Upgrade_Status_Get(), 1);
    } else {
      EXPECT_EQ(r_end, 0);  // the handler answers nothing either way
      EXPECT_EQ(result_of(r[0]), 1);
      // Giving up closes the transfer and orders a reboot, and the recorder still gets exactly one
      // report, the failure.
      EXPECT_EQ(g_reboots, 1);
      EXPECT_EQ(NVR_Upgrade_Status_Get(), 0);
      EXPECT_TRUE(log.contains("lost upgrade data pkt num[301] exceed the limit[300] !"));
    }
  }
}

TEST_F(NvrUpgrade, TheImageIsAppliedOnlyWithItsExactMd5) {
  Bytes img = image(250);
  std::string right = md5_of(img);
  std::string upper = right;
  // The cast keeps a negative char out of toupper, for which that would be undefined. This case
  // needs at least one letter among the digits of the digest, or both texts would be equal.
  for (char &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::string wrong = right;
  // Picks a digit sure to differ from the original, so just one character is wrong.
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  struct Case {
    const char *name;
    const char *md5;
    int result;
  } cases[] = {
      {"right", right.c_str(), 0},
      {"upper-case digits", upper.c_str(), 1},
      {"wrong", wrong.c_str(), 1},
      {"absent", nullptr, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NVR_Upgrade_Reset();
    g_starts = g_reboots = 0;
    ASSERT_EQ(start(100, 250), 0);
    // The 250 bytes make blocks of 100, 100 and 50, so nothing is missing and END goes straight on
    // to the MD5.
    for (uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(put(img, 100, n), 0);
    camd::test::LogCapture log(root);
    end(c.md5);
    auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(result_of(r[0]), c.result);
    EXPECT_EQ(g_starts, c.result == 0 ? 1 : 0);
    EXPECT_EQ(g_reboots, c.result == 0 ? 0 : 1);
    // After success the transfer stays open while the restart is pending; after a mismatch it is
    // closed and a reboot is ordered instead.
    EXPECT_EQ(NVR_Upgrade_Status_Get(), c.result == 0 ? 1 : 0);
    if (c.result != 0) {
      EXPECT_TRUE(log.contains("file md5:" + right + ", md5 error!"));
    }
  }
}

TEST_F(NvrUpgrade, BlocksOutsideTheAnnouncedFileAreRefused) {
  Bytes img = image(300);
  Bytes big(150, 0xEE);
  EXPECT_EQ(put(img, 100, 1), -1);  // before any START
  ASSERT_EQ(start(100, 300), 0);
  camd::test::LogCapture log(root);
  // With 300 bytes in blocks of 100 the valid numbers are 1 to 3; block 4 would start right at the
  // end of the file. The highest number also checks that the offset, far beyond 32 bits, does not
  // wrap back into the file.
  struct Case {
    const char *name;
    const Bytes *data;
    int len;
    uint32_t number;
  } cases[] = {
      {"block 0", &img, 100, 0},
      {"past the last block", &img, 100, 4},
      {"far past the file", &img, 100, 0xFFFFFFFFu},
      {"negative length", &img, -1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NVR_Upgrade_Data_Put(c.data->data(), c.len, c.number), -1);
  }
  // Block 1 being accepted shows that the refused numbers did not move the last block received;
  // otherwise it would be dropped as an old one.
  EXPECT_EQ(put(img, 100, 1), 0);
  EXPECT_EQ(put(img, 100, 2), 0);
  // The last block longer than what is left of the file: refused, not stored.
  EXPECT_EQ(NVR_Upgrade_Data_Put(big.data(), int(big.size()), 3), -1);
  // The sum is the 200 bytes already stored plus the 150 offered, against the announced 300.
  EXPECT_TRUE(log.contains("recv len is 350 > buffer size 300"));
  // Nothing went missing on the way: END checks what arrived and fails.
  std::string md5 = md5_of(img);
  end(md5.c_str());
  auto r = reports();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(result_of(r[0]), 1);
  // The staged file ends after the first two blocks, so no part of the oversized one was written.
  EXPECT_EQ(staged(), std::string(img.begin(), img.begin() + 200));
}

TEST_F(NvrUpgrade, RefusedMessagesAndAFailedStaging) {
  // Each byte has its continuation bit set, so the first protobuf tag never ends and decoding
  // fails.
  const uint8_t junk[] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(NVR_cmd_upgrade_handle(junk, sizeof junk, nullptr, MSG_CODE_CAMERA_UPGRADE), -1);
  camd::test::LogCapture log(root);
  // Called directly because the handler returns 0 for END whether or not the upgrade starts; only
  // here is the refusal visible as a return value.
  EXPECT_EQ(NVR_Upgrade_Start("v", "0"), -1);  // END without a transfer
  EXPECT_TRUE(log.contains("is_init: 0"));
  EXPECT_TRUE(reports().empty());

  // The staging cannot be prepared: answered with 1, and the camera stays in
  // the transfer, refusing its blocks and END, until it restarts.
  g_init_result = -5;
  EXPECT_EQ(start(100, 300), 1);
  EXPECT_EQ(NVR_Upgrade_Status_Get(), 1);
  Bytes img = image(300);
  EXPECT_EQ(put(img, 100, 1), -1);
  EXPECT_EQ(NVR_Upgrade_Start("v", "0"), -1);
  EXPECT_TRUE(log.contains("is_init: 1"));
  // Unlike a failed MD5, a failed staging neither reboots the camera nor queues a result.
  EXPECT_EQ(g_reboots, 0);
  EXPECT_TRUE(reports().empty());
}

// The dispatcher routes code 9 here: START's answer is queued, END is not
// answered, an undecodable body gets no reply.
TEST_F(NvrUpgrade, TheDispatcherQueuesOnlyStartsAnswer) {
  // Builds what the dispatcher receives: the code head, then the packed body. A null message
  // yields the right code with three undecodable bytes behind it.
  auto payload = [](const ProtobufCMessage *m) {
    Bytes p(MSG_CODE_HEAD_LEN);
    msg_code_head_write(p.data(), MSG_CODE_CAMERA_UPGRADE);
    if (m != nullptr) {
      p.resize(MSG_CODE_HEAD_LEN + protobuf_c_message_get_packed_size(m));
      protobuf_c_message_pack(m, p.data() + MSG_CODE_HEAD_LEN);
    } else {
      p.insert(p.end(), {0xFF, 0xFF, 0xFF});
    }
    return p;
  };
  Kelvano__Messages__CameraUpgrade m = KELVANO__MESSAGES__CAMERA_UPGRADE__INIT;
  m.has_type = m.has_packet_len = m.has_file_size = 1;
  m.packet_len = 100;
  // One byte over the largest image. The START is refused, yet the refusal is an answer as well,
  // so the dispatcher returns 1 and queues it.
  m.file_size = 3145729;
  Bytes p = payload(&m.base);
  EXPECT_EQ(NVR_cmd_handle(p.data(), int(p.size())), 1);
  auto r = reports();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, MSG_CODE_CAMERA_UPGRADE_RESP);

  p = payload(nullptr);
  EXPECT_EQ(NVR_cmd_handle(p.data(), int(p.size())), -1);
  m.type = KELVANO__MESSAGES__UPGRADE_TYPE__UPGRADE_SEND_END;  // no transfer: refused, nothing sent
  p = payload(&m.base);
  EXPECT_EQ(NVR_cmd_handle(p.data(), int(p.size())), 0);
  // Covers both calls before it: neither the undecodable body nor the END without a transfer put
  // anything in the queue.
  EXPECT_TRUE(reports().empty());
}

}  // namespace
