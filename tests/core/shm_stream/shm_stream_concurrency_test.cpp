// One writer and nine readers on their own threads, each reader at its own
// pace. The test keeps the writer from lapping a reader (the ring itself never
// waits), so every reader must see every frame whole and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ring_fixture.h"
#include "shm_stream.h"

namespace {

using camd::test::RingTest;

constexpr int kReaders = 9;
constexpr uint32_t kFrames = 20000;
constexpr uint32_t kMaxBacklog = 8;  // well inside the slots and the data area
constexpr int kSlots = 32;
constexpr int kSize = 64 * 1024;

uint32_t frame_len(uint32_t n) { return 1 + (n * 2654435761u) % 4096; }

std::atomic<uint32_t> g_callback_frames{0};
// A thread that finds nothing to do spins a while, so that readers race the
// writer's puts, then naps: ten threads that only yield starve each other on
// a busy machine, where the one that could go on may wait a whole time slice
// behind nine that have nothing to do.
void idle(int &misses) {
  if (++misses < 64) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    misses = 0;
  }
}

void on_frame(shm_frame f) {
  if (f.info.frame_no == g_callback_frames.load(std::memory_order_relaxed)) {
    g_callback_frames.fetch_add(1, std::memory_order_relaxed);
  }
}

TEST_F(RingTest, OneWriterAndNineReadersOnTheirOwnThreads) {
  shm_stream *w = shm_stream_create("w", "C", 10, kSlots, kSize, SHM_STREAM_ROLE_WRITER, SHM_STREAM_KIND_PROCESS);
  ASSERT_NE(w, nullptr);
  std::vector<shm_stream *> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(shm_stream_create(("r" + std::to_string(i)).c_str(), "C", 10, kSlots, kSize,
                                        SHM_STREAM_ROLE_READER, SHM_STREAM_KIND_PROCESS));
    ASSERT_NE(readers.back(), nullptr);
  }
  ASSERT_EQ(shm_stream_info_callback_register(readers[0], on_frame), 0);

  std::vector<std::atomic<uint32_t>> done(kReaders);
  std::vector<int> faults(kReaders, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kReaders; ++i) {
    threads.emplace_back([&, i] {
      uint32_t expect = 0;
      int misses = 0;
      while (expect < kFrames) {
        shm_frame_info info{};
        void *data = nullptr;
        uint32_t len = 0;
        if (shm_stream_get(readers[size_t(i)], &info, &data, &len) != 0) {
          idle(misses);
          continue;
        }
        misses = 0;
        if (info.frame_no != expect || len != frame_len(expect) || info.len != len ||
            !RingTest::bytes_ok(data, expect, len)) {
          ++faults[size_t(i)];
        }
        ++expect;
        done[size_t(i)].store(expect, std::memory_order_release);
        if (i % 3 == 0 && expect % 64 == 0) std::this_thread::yield();  // some readers are slower
      }
    });
  }

  std::vector<uint8_t> bytes;
  for (uint32_t n = 0; n < kFrames; ++n) {
    for (int misses = 0;;) {
      uint32_t slowest = kFrames;
      for (auto &d : done) slowest = std::min(slowest, d.load(std::memory_order_acquire));
      if (n - slowest < kMaxBacklog) break;
      idle(misses);
    }
    ASSERT_EQ(shm_stream_put(w, frame(bytes, n, frame_len(n))), 0);
  }
  for (auto &t : threads) t.join();
  for (int i = 0; i < kReaders; ++i) EXPECT_EQ(faults[size_t(i)], 0) << "reader " << i;
  EXPECT_EQ(g_callback_frames.load(), kFrames);
  for (shm_stream *r : readers) shm_stream_destory(r);
  shm_stream_destory(w);
}

// Readers attach and leave while the writer puts: the counts stay right and
// nothing is touched outside the ring.
TEST_F(RingTest, ReadersComingAndGoingWhileTheWriterPuts) {
  shm_stream *w = shm_stream_create("w", "C", 10, kSlots, kSize, SHM_STREAM_ROLE_WRITER, SHM_STREAM_KIND_PROCESS);
  shm_stream *keep = shm_stream_create("keep", "C", 10, kSlots, kSize, SHM_STREAM_ROLE_READER, SHM_STREAM_KIND_PROCESS);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::vector<uint8_t> bytes;
    uint32_t n = 0;
    while (!stop.load()) shm_stream_put(w, frame(bytes, n, frame_len(n))), ++n;
  });
  std::vector<std::thread> guests;
  for (int g = 0; g < 8; ++g) {
    guests.emplace_back([g] {
      const std::string id = "g" + std::to_string(g);
      for (int k = 0; k < 200; ++k) {
        shm_stream *r = shm_stream_create(id.c_str(), "C", 10, kSlots, kSize, SHM_STREAM_ROLE_READER,
                                          SHM_STREAM_KIND_PROCESS);
        if (r == nullptr) continue;
        shm_stream_info_callback_register(r, on_frame);
        shm_stream_get(r, nullptr, nullptr, nullptr);
        shm_stream_destory(r);
      }
    });
  }
  for (auto &t : guests) t.join();
  stop = true;
  writer.join();
  EXPECT_EQ(shm_stream_readers(w), 1);
  for (int i = 2; i < 10; ++i) EXPECT_EQ(w->user[i].id[0], '\0') << i;
  shm_stream_destory(keep);
  shm_stream_destory(w);
}

}  // namespace
