// The API before initialisation, the option table's checks, the texts, the
// CRC-32, the trace ring and the station table. Every case starts without a
// configuration block, as a process does, whichever cases ran before it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/rf_api.h"
#include "api/rf_internal.h"
#include "api/rf_trace.h"
#include "link/rf_station_table.h"

namespace camd::rflink_test {
namespace {

class RfApiTest : public testing::Test {
 protected:
  void SetUp() override { rf_config_block_forget(); }
};

TEST_F(RfApiTest, EverythingThatNeedsTheLibraryFailsBeforeInitialisation) {
  uint8_t buf[16] = {};
  uint32_t ack[2] = {};
  uint32_t src = 0;
  uint32_t id = 1;
  EXPECT_EQ(rf_set_remote_id(&id, 1), -1);
  EXPECT_EQ(rf_get_link_status(1), 0);
  EXPECT_EQ(rf_send_video_packet(buf, 4, 1, 1, ack), -1);
  EXPECT_EQ(rf_send_audio_packet(buf, 4, 1, 1, ack), -1);
  EXPECT_EQ(rf_send_smsg_packet(buf, 4, 1, 1, ack), -1);
  EXPECT_EQ(rf_send_smsg_packet(nullptr, 4, 1, 1, ack), -1);
  EXPECT_EQ(rf_recv_smsg_packet(buf, 16, 0x800, &src), -1);
  EXPECT_EQ(rf_start_pairing(nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(rf_send_pairing_data(buf, 4), -1);
  EXPECT_EQ(rf_recv_pairing_data(buf, 4), -1);
  EXPECT_EQ(rf_stop_pairing(), -1);
  EXPECT_EQ(rf_restart_link(), -1);
  rf_cleanup();
  rf_cleanup();  // twice: nothing happens either time
}

TEST_F(RfApiTest, TextsAndCrc32) {
  EXPECT_STREQ(rf_version(), "1.3.8");
  EXPECT_STREQ(rf_build_time(), "2024-05-23 09:40:30+08:00");
  const char *check = "123456789";
  const struct {
    const void *data;
    int length;
    uint32_t crc;
  } cases[] = {
      {check, 9, 0x0376E6E7},  // the CRC-32/MPEG-2 check value
      {check, 0, 0xFFFFFFFF},
      {check, -3, 0xFFFFFFFF},
      {"\x00", 1, 0x4E08BFB4},
      {"\xFF\xFF\xFF\xFF", 4, 0x00000000},  // the register runs out to 0
  };
  for (const auto &c : cases) EXPECT_EQ(qv_calc_crc32(c.data, c.length), c.crc) << c.length;
}

// rf_setopt's checks in their order: initialisation, length, the block, a
// null value, the range, the code.
TEST_F(RfApiTest, SetOptionChecksBeforeInitialisation) {
  uint32_t v = 7;
  const struct {
    int code;
    const uint32_t *value;
    int length;
    int rc;
  } cases[] = {
      {RF_OPT_DATA_PHY_MODE, &v, 4, -1},     // needs the library, before the length
      {RF_OPT_DATA_PHY_MODE, &v, 2, -1},
      {RF_OPT_SEND_TIMEOUT, nullptr, 4, -1},
      {RF_OPT_HOPPING_TABLE, &v, 80, -1},
      {RF_OPT_REINIT, nullptr, 0, -1},
      {RF_OPT_VCO_TRIES, &v, 2, -22},       // block options: length first
      {RF_OPT_VCO_TRIES, nullptr, 4, -14},  // then the null value
      {RF_OPT_VCO_TRIES, &v, 4, 0},
      {RF_OPT_D_EVEN_SECTION, &v, 2, 0},    // its length is not checked
      {RF_OPT_PLCP_OFFSET, &v, 1, 0},       // nor this one's
      {0x3003, &v, 2, -22},                 // checked like its neighbours...
      {0x3003, &v, 4, -92},                 // ...then unknown
      {0x1003, &v, 4, -92},
      {0x1003, nullptr, 4, -14},
  };
  for (const auto &c : cases)
    EXPECT_EQ(rf_setopt(c.code, c.value, c.length), c.rc) << std::hex << c.code << " length " << c.length;
}

TEST_F(RfApiTest, BlockIsMadeByTheFirstBlockOptionEvenWhenItsValueIsNull) {
  EXPECT_EQ(rf_config_block(), nullptr);
  EXPECT_EQ(rf_setopt(RF_OPT_VCO_TRIES, nullptr, 4), -14);
  ASSERT_NE(rf_config_block(), nullptr);
  uint32_t v = 0;
  uint32_t len = 4;
  EXPECT_EQ(rf_getopt(RF_OPT_VCO_FORCE, &v, &len), 0);
  EXPECT_EQ(v, 0u);
  v = 1;
  EXPECT_EQ(rf_setopt(RF_OPT_VCO_FORCE, &v, 4), 0);
  len = 16;
  EXPECT_EQ(rf_getopt(RF_OPT_VCO_FORCE, &v, &len), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(len, 4u);
  const struct {
    int code;
    int word;
  } words[] = {{RF_OPT_BROADCAST_PERIOD, 0}, {RF_OPT_INQUIRY_WAIT, 4}, {RF_OPT_P_LISTEN, 5},
               {RF_OPT_D_EVEN_SECTION, 13}, {RF_OPT_PLCP_OFFSET, 14}, {RF_OPT_VCO_TABLE3, 19}};
  for (const auto &w : words) {
    uint32_t value = 1000u + uint32_t(w.word);
    EXPECT_EQ(rf_setopt(w.code, &value, 4), 0);
    EXPECT_EQ(rf_config_block()[w.word], value) << w.word;
  }
}

TEST_F(RfApiTest, GetOptionChecksBeforeInitialisation) {
  uint32_t v = 0;
  uint32_t four = 4, two = 2, eighty = 80, seventy = 70;
  const struct {
    int code;
    uint32_t *value;
    uint32_t *length;
    int rc;
  } cases[] = {
      {RF_OPT_DATA_PHY_MODE, nullptr, &four, -14},
      {RF_OPT_DATA_PHY_MODE, &v, nullptr, -14},
      {RF_OPT_DATA_PHY_MODE, &v, &two, -14},
      {RF_OPT_DATA_PHY_MODE, &v, &four, -1},
      {RF_OPT_SEND_TIMEOUT, &v, &two, -22},
      {RF_OPT_SEND_TIMEOUT, &v, &four, -1},
      {RF_OPT_HOPPING_TABLE, &v, &seventy, -22},
      {RF_OPT_CHANNEL_MAP, &v, &seventy, -22},
      {RF_OPT_VCO_TABLE0, &v, &two, -14},
      {RF_OPT_VCO_TABLE0, &v, &eighty, -1},
      {RF_OPT_VCO_FORCE, &v, &four, -1},  // no block yet
      {0x2013, &v, &four, -92},
      {0x1003, &v, &four, -92},
  };
  for (const auto &c : cases) EXPECT_EQ(rf_getopt(c.code, c.value, c.length), c.rc) << std::hex << c.code;
}

TEST_F(RfApiTest, PrintTraceOldestFirstAndCutToTheBuffer) {
  char buf[512];
  std::memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(rf_print_trace(buf, 0), 0);
  EXPECT_EQ(buf[0], 'x');

  rf_trace_reset();
  for (int i = 0; i < 18; ++i) rf_trace_add(uint16_t(100 + i), i % 2 == 0 ? "maintain_link_slave" : "poll");
  int n = rf_print_trace(buf, sizeof(buf));
  std::string text(buf, size_t(n));
  // 18 entries: the ring holds #2..#17, oldest first; names cut to 7 characters.
  EXPECT_EQ(text.substr(0, 24), "#2, 102, maintai\n#3, 103");
  EXPECT_NE(text.find("#17, 117, poll\n"), std::string::npos);
  EXPECT_EQ(text.rfind("#17, 117, poll\n"), text.size() - 15);

  // A buffer that ends inside a line: the sum counts the whole line.
  char small[20];
  int m = rf_print_trace(small, sizeof(small));
  EXPECT_GT(m, int(sizeof(small)));
  EXPECT_EQ(std::string(small), std::string("#2, 102, maintai\n#3"));
}

TEST(RfStationTableTest, CollidingIdsStayFindableThroughErase) {
  RfStationTable t;
  RfStat *stat[4] = {reinterpret_cast<RfStat *>(0x10), reinterpret_cast<RfStat *>(0x20),
                     reinterpret_cast<RfStat *>(0x30), reinterpret_cast<RfStat *>(0x40)};
  // Ids that share a home bucket, then one elsewhere.
  std::vector<uint32_t> same;
  auto home = [](uint32_t id) { return (id * 2654435761u) >> 29; };
  for (uint32_t id = 1; same.size() < 3; ++id)
    if (home(id) == home(1)) same.push_back(id);
  uint32_t other = 2;
  while (home(other) == home(1)) ++other;
  uint32_t ids[4] = {same[0], same[1], same[2], other};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(t.insert(ids[i], stat[i]));
  EXPECT_FALSE(t.insert(ids[1], stat[0]));  // already there
  EXPECT_FALSE(t.insert(0, stat[0]));       // 0 marks empty buckets
  EXPECT_EQ(t.size(), 4u);
  t.erase(ids[0]);
  EXPECT_EQ(t.find(ids[0]), nullptr);
  EXPECT_EQ(t.find(ids[1]), stat[1]);
  EXPECT_EQ(t.find(ids[2]), stat[2]);
  EXPECT_EQ(t.find(ids[3]), stat[3]);
  t.erase(0x7777);  // absent: nothing
  EXPECT_EQ(t.size(), 3u);
  int seen = 0;
  t.for_each([&](uint32_t, RfStat *) { ++seen; });
  EXPECT_EQ(seen, 3);
  for (uint32_t id = 100; t.size() < RfStationTable::kBuckets; ++id) t.insert(id, stat[0]);
  EXPECT_FALSE(t.insert(9999, stat[0]));  // full
  EXPECT_EQ(t.find(9999), nullptr);       // and a miss still ends
}

}  // namespace
}  // namespace camd::rflink_test
