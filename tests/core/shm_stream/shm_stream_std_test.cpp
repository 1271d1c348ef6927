// The four standard rings.
#include <gtest/gtest.h>

#include <string>

#include "ring_fixture.h"
#include "shm_stream.h"

namespace {

using camd::test::RingTest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A size or slot count that changes here changes the shared layout, so each party to a ring must
// agree on it.
TEST_F(RingTest, StandardRingsHaveTheirDefaultSizesAndTenUsers) {
  struct Case {
    const char *name;
    int size;
    int slots;
  };
  const Case cases[] = {{"VIDEO_MAIN", 786432, 45},
                        {"VIDEO_SUB", 307200, 45},
                        {"AUDIO_MAIN", 20480, 60},
                        {"AUDIO_ADEC", 102400, 1000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The reader comes first on purpose: either role can create the region, and the writer then
    // joins it.
    shm_stream *r = shm_stream_read_create("nvr", c.name);
    shm_stream *w = shm_stream_write_create("cam", c.name);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size, c.size);
    EXPECT_EQ(w->slots, c.slots);
    EXPECT_EQ(w->users, 10);
    EXPECT_EQ(w->role, SHM_STREAM_ROLE_WRITER);
    EXPECT_EQ(r->role, SHM_STREAM_ROLE_READER);
    EXPECT_EQ(w->kind, SHM_STREAM_KIND_PROCESS);
    EXPECT_STREQ(w->name, c.name);
    EXPECT_EQ(r->user, w->user);  // one region per name
    // The region is one block: 10 user records of 48 bytes, then the slots of 64 bytes, then the
    // data. For VIDEO_MAIN the slots start at 480 and the data at 480 + 45 * 64 = 3360.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(w->slot), reinterpret_cast<uint8_t *>(w->user) + 10 * 48);
    EXPECT_EQ(w->data, reinterpret_cast<uint8_t *>(w->slot) + c.slots * 64);
    // The writer is not counted as a reader.
    EXPECT_EQ(shm_stream_readers(w), 1);
    shm_stream_destory(r);
    shm_stream_destory(w);
  }
}

TEST_F(RingTest, SizesHandedByTheCameraModuleApplyToLaterCreates) {
  shm_stream_param p{};
  p.ring[SHM_STREAM_VIDEO_MAIN] = {10000, 5};
  p.ring[SHM_STREAM_VIDEO_SUB] = {20000, 6};
  p.ring[SHM_STREAM_AUDIO_MAIN] = {30000, 7};
  p.ring[SHM_STREAM_AUDIO_ADEC] = {40000, 8};
  // A null parameter is refused before the real one is set.
  EXPECT_EQ(shm_stream_param_set(nullptr), -1);
  ASSERT_EQ(shm_stream_param_set(&p), 0);
  // Listed in the order of the ring constants, since names[i] is checked against p.ring[i].
  const char *names[] = {"VIDEO_MAIN", "VIDEO_SUB", "AUDIO_MAIN", "AUDIO_ADEC"};
  for (int i = 0; i < SHM_STREAM_RINGS; ++i) {
    SCOPED_TRACE(names[i]);
    shm_stream *r = shm_stream_read_create("nvr", names[i]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, p.ring[i].size);
    EXPECT_EQ(r->slots, p.ring[i].slots);
    shm_stream_destory(r);
  }
}

TEST_F(RingTest, TheSpeakerRingWriterIsAlwaysCalledAudioAdec) {
  shm_stream *w = shm_stream_write_create("intercom", "AUDIO_ADEC");
  ASSERT_NE(w, nullptr);
  // Record 0 holds the writer. For this ring its id is the ring name, not the "intercom" passed
  // in; other rings keep the caller's id, as the next check shows.
  EXPECT_STREQ(w->user[0].id, "AUDIO_ADEC");
  shm_stream *v = shm_stream_write_create("venc", "VIDEO_SUB");
  EXPECT_STREQ(v->user[0].id, "venc");
  shm_stream_destory(v);
  shm_stream_destory(w);
}

TEST_F(RingTest, UnknownRingNamesAreRefusedWithALogLine) {
  // Names are matched exactly, so a known name in lower case is refused as well.
  for (const char *name : {"VIDEO_THIRD", "video_main", ""}) {
    SCOPED_TRACE(name);
    CaptureStdout();
    EXPECT_EQ(shm_stream_read_create("nvr", name), nullptr);
    EXPECT_EQ(shm_stream_write_create("cam", name), nullptr);
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(std::string("]unkown name:") + name + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" ERROR [create_standard]["), std::string::npos) << out;
  }
}

}  // namespace
