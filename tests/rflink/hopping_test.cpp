// Hopping tables of every mode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chip/hopping.h"

namespace camd::rflink_test {
namespace {

// Without a user table a zeroed one is passed. The bytes are widened to int so that mismatches
// print as numbers.
std::vector<int> table(int mode, const uint8_t *user = nullptr) {
  uint8_t t[kHopTableLen];
  uint8_t none[kHopTableLen] = {};
  build_hopping_table(t, mode, user != nullptr ? user : none);
  return std::vector<int>(t, t + kHopTableLen);
}

// Up and down between start and top by step, each turning value twice.
std::vector<int> triangle(int start, int top, int step) {
  std::vector<int> v;
  int x = start, dir = 1;
  v.push_back(x);
  while (v.size() < kHopTableLen) {
    int next = x + dir * step;
    // At a limit the direction flips and x stays, so the same value is pushed again: from 105 with
    // step 2 and top 105, 107 is too high, and 105 is followed by 105 and 103.
    if (next > top || next < start) dir = -dir;
    else x = next;
    v.push_back(x);
  }
  return v;
}

TEST(Hopping, TriangleModesTurnWithARepeat) {
  std::vector<int> m1 = table(1);
  // 33, 35, ..., 105, 105, 103, ..., 33, 33, 35, ..., 43
  EXPECT_EQ(m1[0], 33);
  // (105 - 33) / 2 = 36 steps up; the repeat at 37 and 36 steps down then put 33 at index 73.
  EXPECT_EQ(m1[36], 105);
  EXPECT_EQ(m1[37], 105);
  EXPECT_EQ(m1[38], 103);
  EXPECT_EQ(m1[73], 33);
  EXPECT_EQ(m1[74], 33);
  EXPECT_EQ(m1[79], 43);
  EXPECT_EQ(m1, triangle(33, 105, 2));
  // Step 3 from 33 reaches 108 exactly.
  std::vector<int> m4 = table(4);
  EXPECT_EQ(m4, triangle(33, 108, 3));
  EXPECT_EQ(m4[25], 108);
  EXPECT_EQ(m4[26], 108);
  std::vector<int> m9 = table(9);
  EXPECT_EQ(m9, triangle(33, 108, 1));
  // 75 steps of 1 lead from 33 to 108.
  EXPECT_EQ(m9[75], 108);
  EXPECT_EQ(m9[76], 108);
  EXPECT_EQ(m9[77], 107);
}

TEST(Hopping, FixedUserAndPlainModes) {
  EXPECT_EQ(table(3), std::vector<int>(RF_HOP_TABLE_B, RF_HOP_TABLE_B + 80));
  EXPECT_EQ(table(6), std::vector<int>(RF_HOP_TABLE_A, RF_HOP_TABLE_A + 80));
  EXPECT_EQ(table(8), std::vector<int>(RF_HOP_TABLE_C, RF_HOP_TABLE_C + 80));
  // The comparisons above use the arrays on both sides; these fixed last entries also notice a
  // changed array.
  EXPECT_EQ(RF_HOP_TABLE_A[79], 57);
  EXPECT_EQ(RF_HOP_TABLE_B[79], 79);
  EXPECT_EQ(RF_HOP_TABLE_C[79], 62);
  uint8_t user[80];
  for (int i = 0; i < 80; ++i) user[i] = uint8_t(120 - i);
  EXPECT_EQ(table(7, user), std::vector<int>(user, user + 80));
  std::vector<int> plain(80);
  for (int i = 0; i < 80; ++i) plain[size_t(i)] = 30 + i;
  // Unlisted modes, up to 255, fall back to the run from 30 to 109.
  for (int mode : {0, 2, 5, 10, 255}) EXPECT_EQ(table(mode), plain) << mode;
}

}  // namespace
}  // namespace camd::rflink_test
