/*
 * Takes worker threads through create, run, stop and free with three thread bodies: one loops
 * until told to stop, one ends at once and one never asks for its context. Each body calls
 * API_THR_Cancel on its own handle as its last step, and the test then gives the handle up with
 * API_THR_Destory.
 */
#include "api_thr.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Worker {
  std::atomic<int> rounds{0};
  std::atomic<bool> saw_ctx{false};
};

void *loop_until_stopped(void *arg) {
  auto *t = static_cast<API_THR *>(arg);
  auto *w = static_cast<Worker *>(API_THR_GetUserCtx(t));
  w->saw_ctx = true;
  // API_THR_Triger doubles as the loop's run check: it gives 1 until API_THR_Destory asks for the
  // end.
  while (API_THR_Triger(t) == 1) {
    ++w->rounds;
    usleep(1000);
  }
  API_THR_Cancel(t);
  return nullptr;
}

void *end_at_once(void *arg) {
  auto *t = static_cast<API_THR *>(arg);
  API_THR_GetUserCtx(t);
  API_THR_Cancel(t);
  return nullptr;
}

std::atomic<bool> g_release{false};

// Never takes its context; ends when released.
void *never_starts(void *arg) {
  auto *t = static_cast<API_THR *>(arg);
  while (!g_release) usleep(1000);
  API_THR_Cancel(t);
  return nullptr;
}

TEST(ApiThr, LifeCycle) {
  // The thread writes to w on this stack, so the test may not return before API_THR_Destory has
  // waited for it.
  Worker w;
  API_THR *t = API_THR_Create("worker", 64 * 1024, loop_until_stopped, &w);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(API_THR_Triger(t), 1);
  while (w.rounds < 3) usleep(1000);
  EXPECT_EQ(API_THR_Lock(t), 1);
  EXPECT_EQ(API_THR_Unlock(t), 1);
  EXPECT_EQ(API_THR_Destory(t), 1);  // asks the loop to end, waits for it, frees
  EXPECT_TRUE(w.saw_ctx);
  EXPECT_GE(w.rounds, 3);
}

TEST(ApiThr, ThreadThatEndedByItselfIsFreedAtOnce) {
  API_THR *t = API_THR_Create(nullptr, 0, end_at_once, nullptr);  // small stack: raised
  ASSERT_NE(t, nullptr);
  while (t->running == 1) usleep(1000);
  EXPECT_EQ(API_THR_Triger(t), 0);
  EXPECT_EQ(API_THR_Destory(t), 1);
}

TEST(ApiThr, CreateReturnsWhenThreadNeverTakesItsContext) {
  g_release = false;
  API_THR *t = API_THR_Create("idle", 0, never_starts, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->started.load(), 0);
  // Must come before API_THR_Destory, which waits for the thread: never_starts spins until this
  // flag is set.
  g_release = true;
  EXPECT_EQ(API_THR_Destory(t), 1);
}

TEST(ApiThr, NullArguments) {
  EXPECT_EQ(API_THR_Create("x", 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(API_THR_GetUserCtx(nullptr), nullptr);
  EXPECT_EQ(API_THR_Triger(nullptr), 0);
  EXPECT_EQ(API_THR_Cancel(nullptr), 0);
  EXPECT_EQ(API_THR_Destory(nullptr), 0);
  EXPECT_EQ(API_THR_Lock(nullptr), 0);
  EXPECT_EQ(API_THR_Unlock(nullptr), 0);
  API_THR_SetName(nullptr);
  API_THR_SetName("a-name-longer-than-fifteen-chars");
}

}  // namespace
