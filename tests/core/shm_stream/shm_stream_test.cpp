/*
 * Drives a ring with one writer and up to nine readers on a single thread, so that each count and
 * offset can be worked out beforehand. A put copies the frame into the data area and describes it
 * in a slot; each reader keeps its own position and is handed a pointer to the stored bytes.
 * Record 0 of the user table belongs to the writer, the later ones to readers. Handles with the
 * same ring name share one region that lives until the last is destroyed, so a test that left a
 * handle open would pass its state on to the next.
 */
#include "shm_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ring_fixture.h"

namespace {

using camd::test::RingTest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr int kUsers = SHM_STREAM_USERS;

// The two helpers share their defaults for name, slots and size, because a create whose geometry
// differs from the existing ring is refused.
shm_stream *writer(const char *ring = "R", int slots = 45, int size = 4096) {
  return shm_stream_create("w", ring, kUsers, slots, size, SHM_STREAM_ROLE_WRITER, SHM_STREAM_KIND_PROCESS);
}
// Returns null when no reader record is free or the geometry does not match.
shm_stream *reader(const char *id, const char *ring = "R", int slots = 45, int size = 4096) {
  return shm_stream_create(id, ring, kUsers, slots, size, SHM_STREAM_ROLE_READER, SHM_STREAM_KIND_PROCESS);
}

TEST_F(RingTest, PutWithoutReaderIsDroppedAndLeavesTheRingUnchanged) {
  shm_stream *w = writer();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(shm_stream_readers(w), 0);
  // Without a reader the frame is not stored: neither the write index nor the data offset moves,
  // so the reader that joins below starts with nothing pending and first sees frame 2.
  EXPECT_EQ(put(w, 1, 100), -1);
  EXPECT_EQ(w->user[0].index, 0u);
  EXPECT_EQ(w->user[0].data_offset, 0u);
  shm_stream *r = reader("r");
  EXPECT_EQ(shm_stream_remains(r), 0);
  EXPECT_EQ(put(w, 2, 100), 0);
  shm_frame_info info{};
  uint32_t len = 0;
  ASSERT_EQ(shm_stream_get(r, &info, nullptr, &len), 0);
  EXPECT_EQ(info.frame_no, 2u);
  shm_stream_destory(r);
  EXPECT_EQ(put(w, 3, 100), -1);  // the last reader left
  shm_stream_destory(w);
}

TEST_F(RingTest, GetHandsOutAPointerIntoTheRingAndTheInfoUnchanged) {
  shm_stream *w = writer();
  shm_stream *r = reader("r");
  std::vector<uint8_t> bytes;
  shm_frame f = frame(bytes, 7, 300);
  // Replaces the sparse info from frame() with one that fills more fields, so that the memcmp
  // below can show that the struct passes through byte for byte.
  f.info = shm_frame_info{265, 1, 7, 300, 0x1122334455667788ull, 1700000000u, 15, 1920, 1080, 1700000000123ull, 1, {}};
  ASSERT_EQ(shm_stream_put(w, f), 0);

  shm_frame_info info{};
  void *data = nullptr;
  uint32_t len = 0;
  ASSERT_EQ(shm_stream_front(r, &info, &data, &len), 0);
  EXPECT_EQ(shm_stream_remains(r), 1);  // front does not move on
  EXPECT_EQ(std::memcmp(&info, &f.info, sizeof(info)), 0);
  EXPECT_EQ(len, 300u);
  EXPECT_EQ(data, r->data);  // no copy: the bytes in the data area
  EXPECT_NE(data, static_cast<void *>(bytes.data()));
  EXPECT_TRUE(bytes_ok(data, 7, 300));

  // The frame is still pending after front, so get returns the same address and only then moves
  // the reader on.
  void *got = nullptr;
  ASSERT_EQ(shm_stream_get(r, &info, &got, &len), 0);
  EXPECT_EQ(got, data);
  EXPECT_EQ(shm_stream_remains(r), 0);
  // The old value shows that a get with nothing pending sets len to 0 instead of leaving it alone.
  len = 99;
  EXPECT_EQ(shm_stream_get(r, &info, &got, &len), -1);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(shm_stream_front(r, &info, &got, &len), -1);
  shm_stream_destory(r);
  shm_stream_destory(w);
}

TEST_F(RingTest, SkipAndSyncMoveTheReaderOn) {
  shm_stream *w = writer();
  shm_stream *r = reader("r");
  for (uint32_t n = 1; n <= 4; ++n) ASSERT_EQ(put(w, n, 10), 0);
  // Of the four pending frames skip drops frame 1, get returns frame 2, and sync drops 3 and 4
  // together by moving to the write position.
  EXPECT_EQ(shm_stream_skip(r), 0);
  shm_frame_info info{};
  uint32_t len = 0;
  ASSERT_EQ(shm_stream_get(r, &info, nullptr, &len), 0);
  EXPECT_EQ(info.frame_no, 2u);
  EXPECT_EQ(shm_stream_sync(r), 0);
  EXPECT_EQ(shm_stream_remains(r), 0);
  EXPECT_EQ(shm_stream_skip(r), 0);  // nothing pending: stays
  // Had the skip on an empty ring moved the reader past the write position, frame 5 would not be
  // the next one it gets.
  ASSERT_EQ(put(w, 5, 10), 0);
  ASSERT_EQ(shm_stream_get(r, &info, nullptr, &len), 0);
  EXPECT_EQ(info.frame_no, 5u);
  shm_stream_destory(r);
  shm_stream_destory(w);
}

TEST_F(RingTest, AReaderSeesOnlyFramesPutAfterItAttached) {
  shm_stream *w = writer();
  shm_stream *early = reader("early");
  for (uint32_t n = 1; n <= 5; ++n) ASSERT_EQ(put(w, n, 10), 0);
  // Joins at the current write position, so the five earlier frames are pending for the first
  // reader only.
  shm_stream *late = reader("late");
  EXPECT_EQ(shm_stream_remains(late), 0);
  EXPECT_EQ(shm_stream_remains(early), 5);
  EXPECT_EQ(shm_stream_readers(w), 2);
  shm_stream_destory(late);
  shm_stream_destory(early);
  shm_stream_destory(w);
}

// A reader that never reads, 45 slots: its pending count wraps at 45.
TEST_F(RingTest, AReaderThatFallsAFullRingBehindLosesThoseFrames) {
  struct Case {
    int puts;
    int pending;
  };
  // The count is the number of puts modulo the slots, as this reader never moves: 46 puts give 1
  // and 100 give 100 - 2 * 45 = 10. After 45 or 90 puts the two positions are equal again, which
  // reads as nothing pending.
  const Case cases[] = {{1, 1}, {44, 44}, {45, 0}, {46, 1}, {90, 0}, {100, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.puts);
    // Both handles are made anew for each row and destroyed at its end, so that each row starts
    // from a zeroed ring.
    shm_stream *w = writer();
    shm_stream *r = reader("slow");
    for (int n = 0; n < c.puts; ++n) ASSERT_EQ(put(w, uint32_t(n), 16), 0);
    EXPECT_EQ(shm_stream_remains(r), c.pending);
    if (c.pending > 0) {
      // What is left to read are the newest frames, oldest first.
      shm_frame_info info{};
      uint32_t len = 0;
      ASSERT_EQ(shm_stream_get(r, &info, nullptr, &len), 0);
      // Frames are numbered from 0, so the oldest one left is puts minus pending: 100 - 10 = 90 in
      // the last row.
      EXPECT_EQ(info.frame_no, uint32_t(c.puts - c.pending));
    }
    shm_stream_destory(r);
    shm_stream_destory(w);
  }
}

// A frame is stored in one piece and never split at the end, which is why a reader can be given a
// plain pointer. In the last row the offset is 1, and 1 + 1000 would pass the end, so the frame
// restarts at 0 and fills the whole area.
TEST_F(RingTest, AFrameThatWouldPassTheEndOfTheDataAreaGoesToOffsetZero) {
  shm_stream *w = writer("R", 45, 1000);
  shm_stream *r = reader("r", "R", 45, 1000);
  struct Case {
    uint32_t len;
    uint32_t offset;
  };
  // 400 + 400 fit, the third 400 would end at 1200; then 600 fits exactly at
  // 400 and the next byte restarts at 0.
  const Case cases[] = {{400, 0}, {400, 400}, {400, 0}, {600, 400}, {1, 0}, {1000, 0}};
  uint32_t n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(n);
    ASSERT_EQ(put(w, n, c.len), 0);
    void *data = nullptr;
    uint32_t len = 0;
    // Each frame is read before the next put, since later frames overwrite earlier ones: the third
    // 400 lands on the first.
    ASSERT_EQ(shm_stream_get(r, nullptr, &data, &len), 0);
    EXPECT_EQ(static_cast<uint8_t *>(data) - r->data, c.offset);
    EXPECT_EQ(len, c.len);
    EXPECT_TRUE(bytes_ok(data, n, len));
    ++n;
  }
  shm_stream_destory(r);
  shm_stream_destory(w);
}

TEST_F(RingTest, AFrameLargerThanTheDataAreaIsRefusedAndNothingIsOverwritten) {
  shm_stream *w = writer("R", 45, 1000);
  shm_stream *r = reader("r", "R", 45, 1000);
  // These bytes cover offsets 0 to 899, so a copy made from offset 0 by the refused put would show
  // up in bytes_ok below.
  ASSERT_EQ(put(w, 1, 900), 0);
  // A put without readers also returns -1; the log line tells that this refusal is about the size.
  CaptureStdout();
  EXPECT_EQ(put(w, 2, 1001), -1);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("R frame of 1001 bytes refused, data area 1000"), std::string::npos) << out;
  EXPECT_EQ(shm_stream_remains(r), 1);
  void *data = nullptr;
  uint32_t len = 0;
  ASSERT_EQ(shm_stream_get(r, nullptr, &data, &len), 0);
  EXPECT_EQ(len, 900u);
  EXPECT_TRUE(bytes_ok(data, 1, 900));
  // The byte after the data area (none: the region ends there) and the slots
  // beyond the write index are untouched.
  EXPECT_EQ(w->user[0].data_offset, 900u);
  // Frame 1 went into slot 0, so slot 1 is the one the refused frame would have used.
  EXPECT_EQ(w->slot[1].len, 0u);
  shm_stream_destory(r);
  shm_stream_destory(w);
}

TEST_F(RingTest, ReCreatingAReaderTakesItsRecordAgain) {
  shm_stream *w = writer();
  shm_stream *a = reader("nvr");
  shm_stream *b = reader("facture");
  ASSERT_EQ(put(w, 1, 10), 0);
  // The id decides the record: a second create as "nvr" shares the record of the first and moves
  // it to the write position, so frame 1 is no longer pending.
  shm_stream *again = reader("nvr");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->index, a->index);
  EXPECT_EQ(shm_stream_readers(w), 2);
  EXPECT_EQ(shm_stream_remains(again), 0);  // starts at the write position
  // Both handles hold the region: it outlives the first destroy.
  shm_stream_destory(a);
  // The destroy cleared the record that the second handle uses too, so only "facture" is counted.
  EXPECT_EQ(shm_stream_readers(w), 1);
  shm_stream_destory(again);  // its record went with the first: counted once
  EXPECT_EQ(shm_stream_readers(w), 1);
  shm_stream_destory(b);
  EXPECT_EQ(shm_stream_readers(w), 0);
  shm_stream_destory(w);
}

// Of the ten records one is kept for the writer, which leaves nine for readers. They are given out
// from the lowest free index up, so reader i gets record i.
TEST_F(RingTest, ATenthPartyFindsNoReaderRecord) {
  shm_stream *w = writer();
  std::vector<shm_stream *> readers;
  for (int i = 1; i < kUsers; ++i) {
    shm_stream *r = reader(("r" + std::to_string(i)).c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->index, i);
    readers.push_back(r);
  }
  // User records, slots and data lie one after the other, so this range copies the whole region.
  std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(w->user), w->data + w->size);
  CaptureStdout();
  EXPECT_EQ(reader("extra"), nullptr);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("no free reader record in R for extra"), std::string::npos) << out;
  // A refused create must leave no half-filled record and move no position.
  EXPECT_EQ(std::memcmp(before.data(), w->user, before.size()), 0);
  EXPECT_EQ(shm_stream_readers(w), 9);

  // The vector starts with record 1, so element 3 holds record 4.
  shm_stream_destory(readers[3]);
  shm_stream *late = reader("extra");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->index, 4);  // the freed record
  // The old handle is destroyed, so the new one takes its place for the loop that destroys them
  // all.
  readers[3] = late;
  for (shm_stream *r : readers) shm_stream_destory(r);
  shm_stream_destory(w);
}

TEST_F(RingTest, ARecreatedWriterStartsTheRingEmptyForItsReaders) {
  shm_stream *w = writer();
  shm_stream *a = reader("a");
  shm_stream *b = reader("b");
  for (uint32_t n = 0; n < 3; ++n) ASSERT_EQ(put(w, n, 10), 0);
  // The two readers still hold the region, so it outlives its writer. The next writer keeps their
  // records but resets the positions, and the three unread frames are gone.
  shm_stream_destory(w);
  CaptureStdout();
  shm_stream *w2 = writer();
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("reader user[1].id:a"), std::string::npos) << out;
  EXPECT_NE(out.find("reader user[2].id:b"), std::string::npos) << out;
  // The log lists the user table by index: the writer, both readers, then a free record.
  EXPECT_NE(out.find("0=>w 1=>a 2=>b 3=> "), std::string::npos) << out;
  EXPECT_EQ(shm_stream_readers(w2), 2);
  EXPECT_EQ(shm_stream_remains(a), 0);
  EXPECT_EQ(shm_stream_remains(b), 0);
  ASSERT_EQ(put(w2, 9, 10), 0);
  shm_frame_info info{};
  // The reader's handle from before the restart goes on working without being created again.
  ASSERT_EQ(shm_stream_get(a, &info, nullptr, nullptr), 0);
  EXPECT_EQ(info.frame_no, 9u);
  shm_stream_destory(a);
  shm_stream_destory(b);
  shm_stream_destory(w2);
}

TEST_F(RingTest, TheLastHandleFreesTheRegionAndALaterCreateStartsZeroed) {
  shm_stream *w = writer();
  shm_stream *r = reader("r");
  ASSERT_EQ(put(w, 1, 100), 0);
  // The writer still holds the region here; only the destroy below brings the count to 0, so only
  // that one is captured.
  shm_stream_destory(r);
  CaptureStdout();
  shm_stream_destory(w);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("map key:R ref_count:0"), std::string::npos) << out;

  // A reader alone can create the region. It takes record 1 although record 0 is free, since that
  // place is the writer's.
  shm_stream *r2 = reader("r2");
  EXPECT_EQ(shm_stream_readers(r2), 1);
  EXPECT_EQ(r2->index, 1);
  // The earlier writer had left its id, a write index and a filled slot here; none of it may carry
  // over.
  EXPECT_EQ(r2->user[0].id[0], '\0');
  EXPECT_EQ(r2->user[0].index, 0u);
  EXPECT_EQ(r2->slot[0].len, 0u);
  shm_stream_destory(r2);
}

// A callback receives only the frame and no context, so it leaves its results in globals.
int g_calls = 0;
uint32_t g_last_no = 0;
const void *g_last_data = nullptr;
void count_frame(shm_frame f) {
  ++g_calls;
  g_last_no = f.info.frame_no;
  g_last_data = f.data;
}

TEST_F(RingTest, ReaderCallbacksRunForEveryFrameWithTheStoredCopy) {
  // Globals outlive a test, so the count is reset before the first put.
  g_calls = 0;
  shm_stream *w = writer();
  shm_stream *a = reader("a");
  shm_stream *b = reader("b");
  shm_stream *plain = reader("plain");
  ASSERT_EQ(shm_stream_info_callback_register(a, count_frame), 0);
  ASSERT_EQ(shm_stream_info_callback_register(b, count_frame), 0);
  ASSERT_EQ(put(w, 4, 50), 0);
  // One call for each of the two registered readers and none for the third. The count is checked
  // right after the put, with no wait, because the callbacks run inside it.
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(g_last_no, 4u);
  void *data = nullptr;
  ASSERT_EQ(shm_stream_get(plain, nullptr, &data, nullptr), 0);
  // The callback was given the address inside the ring. The caller's buffer would not do, as put()
  // frees it on return.
  EXPECT_EQ(g_last_data, data);

  ASSERT_EQ(shm_stream_info_callback_unregister(a), 0);
  ASSERT_EQ(put(w, 5, 50), 0);
  // Only b is still registered, so this put adds one call to the two before.
  EXPECT_EQ(g_calls, 3);
  // Kept now, because the handle must not be read after its destroy.
  const int b_record = b->index;
  shm_stream_destory(b);  // a destroyed reader is called no more
  ASSERT_EQ(put(w, 6, 50), 0);
  EXPECT_EQ(g_calls, 3);
  shm_stream *b2 = reader("b2");  // takes b's record, without its callback
  EXPECT_EQ(b2->index, b_record);
  ASSERT_EQ(put(w, 7, 50), 0);
  EXPECT_EQ(g_calls, 3);
  shm_stream_destory(b2);
  shm_stream_destory(plain);
  shm_stream_destory(a);
  shm_stream_destory(w);
}

TEST_F(RingTest, NullAndWrongRoleHandlesAreRefused) {
  shm_stream *w = writer();
  shm_stream *r = reader("r");
  std::vector<uint8_t> bytes;
  shm_frame_info info{};
  // Starts non-zero to show that get clears the length even for a null handle.
  uint32_t len = 5;
  EXPECT_EQ(shm_stream_put(nullptr, frame(bytes, 1, 1)), -1);
  EXPECT_EQ(shm_stream_put(r, frame(bytes, 1, 1)), -1);  // a reader cannot write
  EXPECT_EQ(shm_stream_get(nullptr, &info, nullptr, &len), -1);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(shm_stream_front(nullptr, &info, nullptr, &len), -1);
  EXPECT_EQ(shm_stream_get(w, &info, nullptr, &len), -1);
  EXPECT_EQ(shm_stream_skip(nullptr), -1);
  EXPECT_EQ(shm_stream_sync(nullptr), -1);
  EXPECT_EQ(shm_stream_remains(nullptr), -1);
  EXPECT_EQ(shm_stream_readers(nullptr), -1);
  EXPECT_EQ(shm_stream_info_callback_register(nullptr, count_frame), -1);
  EXPECT_EQ(shm_stream_info_callback_unregister(nullptr), -1);
  // This call returns nothing to check; the reader count below stands in for it.
  shm_stream_destory(nullptr);
  EXPECT_EQ(shm_stream_readers(r), 1);  // nothing changed
  shm_stream_destory(r);
  shm_stream_destory(w);
}

// The data sizes differ, 4096 against 8192, and a reader working with the larger one would expect
// data past the end of the region. The refused create leaves no record behind, so the count stays
// 0 and the writer is the only handle to destroy.
TEST_F(RingTest, ARingOfAnotherGeometryUnderTheSameNameIsRefused) {
  shm_stream *w = writer("R", 45, 4096);
  EXPECT_EQ(reader("r", "R", 45, 8192), nullptr);
  EXPECT_EQ(shm_stream_readers(w), 0);
  shm_stream_destory(w);
}

}  // namespace
