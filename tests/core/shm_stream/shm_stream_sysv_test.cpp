// Rings in System V shared memory (kind 1), keyed by a file "." + ring name in
// the current folder: the test works inside its device root and removes the
// segment it made.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ring_fixture.h"
#include "shm_stream.h"

namespace {

using camd::test::RingTest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class SysvRingTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    old_dir_ = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(root.path().c_str()), 0);
  }
  void TearDown() override {
    key_t key = ftok(".SYSV_RING", 103);
    int id = key == -1 ? -1 : shmget(key, 0, 0);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    if (chdir(old_dir_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    RingTest::TearDown();
  }
  static shm_stream *party(const char *id, int role) {
    return shm_stream_create(id, "SYSV_RING", 4, 8, 4096, role, SHM_STREAM_KIND_SYSV);
  }

 private:
  std::string old_dir_;
};

TEST_F(SysvRingTest, WriterAndReaderShareASegment) {
  CaptureStdout();
  shm_stream *w = party("w", SHM_STREAM_ROLE_WRITER);
  shm_stream *r = party("r", SHM_STREAM_ROLE_READER);
  const std::string out = GetCapturedStdout();
  if (w == nullptr && out.find("shmget errno") != std::string::npos) GTEST_SKIP() << "no System V shared memory";
  ASSERT_NE(w, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(root.exists("/.SYSV_RING"));
  EXPECT_NE(out.find("]shm_nattch:1"), std::string::npos) << out;  // the first one zeroes it
  EXPECT_NE(out.find("]shm_nattch:2"), std::string::npos) << out;
  EXPECT_NE(out.find("]open name:.SYSV_RING error errno:17 File exists"), std::string::npos) << out;
  EXPECT_NE(r->user, w->user);  // two attachments of one segment
  ASSERT_EQ(put(w, 3, 200), 0);
  void *data = nullptr;
  uint32_t len = 0;
  ASSERT_EQ(shm_stream_get(r, nullptr, &data, &len), 0);
  EXPECT_EQ(len, 200u);
  EXPECT_TRUE(bytes_ok(data, 3, len));
  shm_stream_destory(r);
  shm_stream_destory(w);
}

}  // namespace
