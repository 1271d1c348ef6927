/*
 * Exercises a fixed-capacity queue that copies elements of a given size in and out. A push on a
 * full queue succeeds and discards the oldest element, and the tests follow that rule through
 * order, size and wrap-around. The yes/no calls answer 0 for yes and -1 for no, so an expected 0
 * from array_queue_is_empty means the queue is empty.
 */
#include "array_queue.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Elem {
  int32_t id;
  char tag[12];
};

class ArrayQueueTest : public ::testing::Test {
 protected:
  // Runs even when a test stops at an ASSERT or never creates a queue; q is then null, which the
  // destroy call accepts.
  void TearDown() override { array_queue_destory(q); }
  array_queue *q = nullptr;
};

TEST_F(ArrayQueueTest, FullQueueDropsOldest) {
  q = array_queue_create(10, sizeof(Elem));
  ASSERT_NE(q, nullptr);
  // Twelve pushes into ten slots drop ids 1 and 2, so the pops below give 3 to 12.
  for (int i = 1; i <= 12; ++i) {
    Elem e{i, "x"};
    ASSERT_EQ(array_queue_push(q, &e), 0);
  }
  EXPECT_EQ(array_queue_size(q), 10);
  EXPECT_EQ(array_queue_is_full(q), 0);
  for (int want = 3; want <= 12; ++want) {
    Elem out{};
    ASSERT_EQ(array_queue_pop(q, &out), 0);
    EXPECT_EQ(out.id, want);
  }
  EXPECT_EQ(array_queue_is_empty(q), 0);
}

TEST_F(ArrayQueueTest, EmptyQueueOperations) {
  q = array_queue_create(3, sizeof(Elem));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(array_queue_is_empty(q), 0);
  EXPECT_EQ(array_queue_is_full(q), -1);
  EXPECT_EQ(array_queue_size(q), 0);
  // Recognisable contents show that a failed pop or front leaves the output buffer alone.
  Elem out{99, "untouched"};
  EXPECT_EQ(array_queue_pop(q, &out), -1);
  EXPECT_EQ(array_queue_front(q, &out), -1);
  EXPECT_EQ(array_queue_post(q), -1);
  EXPECT_EQ(out.id, 99);
  EXPECT_STREQ(out.tag, "untouched");
}

TEST_F(ArrayQueueTest, FrontPostAndReset) {
  q = array_queue_create(3, sizeof(Elem));
  ASSERT_NE(q, nullptr);
  for (int i = 1; i <= 3; ++i) {
    Elem e{i, ""};
    array_queue_push(q, &e);
  }
  EXPECT_EQ(array_queue_is_empty(q), -1);
  Elem out{};
  ASSERT_EQ(array_queue_front(q, &out), 0);
  EXPECT_EQ(out.id, 1);
  EXPECT_EQ(array_queue_size(q), 3);
  // Post removes the front element without copying it out, so the next front is 2.
  ASSERT_EQ(array_queue_post(q), 0);
  ASSERT_EQ(array_queue_front(q, &out), 0);
  EXPECT_EQ(out.id, 2);
  array_queue_reset(q);
  EXPECT_EQ(array_queue_size(q), 0);
  EXPECT_EQ(array_queue_is_empty(q), 0);
}

TEST_F(ArrayQueueTest, WrapsAroundManyTimes) {
  q = array_queue_create(4, sizeof(int32_t));
  ASSERT_NE(q, nullptr);
  int32_t next_pop = 0;
  for (int32_t i = 0; i < 100; ++i) {
    array_queue_push(q, &i);
    // One pop for every three pushes keeps the queue overflowing. The first pop gives 0; pushing
    // 3, 4 and 5 then drops 1, so the second pop gives 2, and the third gives 5.
    if (i % 3 == 2) {
      int32_t out = -1;
      ASSERT_EQ(array_queue_pop(q, &out), 0);
      // Whatever was dropped, pops come out oldest first and never repeat.
      EXPECT_GE(out, next_pop);
      next_pop = out + 1;
    }
    ASSERT_LE(array_queue_size(q), 4);
  }
}

TEST_F(ArrayQueueTest, BadArguments) {
  EXPECT_EQ(array_queue_create(0, 4), nullptr);
  EXPECT_EQ(array_queue_create(4, 0), nullptr);
  EXPECT_EQ(array_queue_create(-1, 4), nullptr);
  // The count alone is a valid int, but count times element size exceeds the 32-bit range.
  EXPECT_EQ(array_queue_create(INT32_MAX, 4), nullptr);
  int v = 0;
  EXPECT_EQ(array_queue_push(nullptr, &v), -1);
  EXPECT_EQ(array_queue_pop(nullptr, &v), -1);
  EXPECT_EQ(array_queue_front(nullptr, &v), -1);
  EXPECT_EQ(array_queue_post(nullptr), -1);
  EXPECT_EQ(array_queue_size(nullptr), -1);
  EXPECT_EQ(array_queue_is_empty(nullptr), 0);
  EXPECT_EQ(array_queue_is_full(nullptr), -1);
  array_queue_reset(nullptr);
  array_queue_destory(nullptr);
  q = array_queue_create(2, sizeof(int));
  EXPECT_EQ(array_queue_push(q, nullptr), -1);
  EXPECT_EQ(array_queue_pop(q, nullptr), -1);
}

}  // namespace
