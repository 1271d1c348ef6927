/*
 * Checks that a cmtx is recursive, so that it takes as many leaves as enters to release it, and
 * that null is refused.
 */
#include "cmtx.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Cmtx, OwnerMayLockAgain) {
  cmtx m = cmtx_create();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(cmtx_enter(m), 0);
  EXPECT_EQ(cmtx_enter(m), 0);
  EXPECT_EQ(cmtx_leave(m), 0);
  // Still held once: another thread cannot take it.
  bool other_got_it = true;
  std::thread([&] { other_got_it = pthread_mutex_trylock(m) == 0; }).join();
  EXPECT_FALSE(other_got_it);
  EXPECT_EQ(cmtx_leave(m), 0);
  std::thread([&] {
    other_got_it = pthread_mutex_trylock(m) == 0;
    // Unlocked by the thread that took it, so the mutex is free when deleted.
    if (other_got_it) pthread_mutex_unlock(m);
  }).join();
  EXPECT_TRUE(other_got_it);
  cmtx_delete(m);
}

TEST(Cmtx, NullIsRefused) {
  EXPECT_NE(cmtx_enter(nullptr), 0);
  EXPECT_NE(cmtx_leave(nullptr), 0);
  cmtx_delete(nullptr);
}

}  // namespace
