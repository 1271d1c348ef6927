// JPEG snapshots over the bus: a picture of snap_info's size that shows the
// sub stream's OSD, its files, the caller's buffer, the failures, and
// snapshots after the sub stream was rebuilt.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "camera_bus.h"
#include "decoded_picture.h"
#include "ingenic_osd.h"

namespace {

using camd::test::CameraBus;

class Snapshot : public CameraBus {
 protected:
  camera_param settings() {
    camera_param p = camd::test::small_camera_param(root, camd::test::upright_h264(320, 180, 320, 180, 5));
    p.snap_info.width = 640;
    p.snap_info.height = 360;
    return p;
  }
  int snap_to(const char *path) {
    // The record is a word and the path after it, as long as the path.
    alignas(camera_snap_file) char record[sizeof(int32_t) + 256]{};
    auto *f = reinterpret_cast<camera_snap_file *>(record);
    std::snprintf(f->path, sizeof record - sizeof(int32_t), "%s", path);
    return SDK_Cmd_Impl(SDK_CMD_CAMERA_SNAP_TO_FILE, f);
  }
  bool green(const camd::test::RgbPicture &pic, int x, int y) {
    const uint8_t *p = pic.at(x, y);
    return p[1] > 140 && p[0] < 110 && p[2] < 110;
  }
};

TEST_F(Snapshot, FileIsAJpegOfTheSnapSizeShowingTheSubStreamsOsd) {
  bring_up(settings(), true);
  // A rectangle on the sub stream (3 pixels wide), in its blue quadrant.
  ASSERT_EQ(ingenic_osd_DrawRECT(1, OSD_REGION_RECT, 20, 110, 120, 170, static_cast<int>(0xFF00FF00)), 1);
  ASSERT_EQ(ingenic_osd_Show(1, OSD_REGION_RECT, 1, nullptr), 1);

  // Pictures already past the OSD when it was shown may still come out of
  // the encoder: snapshots are taken until one shows the rectangle.
  camd::test::RgbPicture pic;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(snap_to("/tmp/snap.jpg"), 0);
    ASSERT_EQ(camd::test::probe_picture(root, "/tmp/snap.jpg"), "mjpeg,640,360");
    pic = camd::test::decode_last_picture(root, "/tmp/snap.jpg", nullptr, 640, 360);
    ASSERT_FALSE(pic.empty());
    // Twice the sub stream's coordinates.
    if (green(pic, 42, 280)) break;
  }
  struct stat st {};
  ASSERT_EQ(stat(root.host("/tmp/snap.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_TRUE(green(pic, 42, 280));
  EXPECT_TRUE(green(pic, 238, 280));
  EXPECT_FALSE(green(pic, 140, 280));
  EXPECT_TRUE(log.contains("venc for snap width 640, height 360 frameate 5!!!"));

  // A second one into the same file replaces it.
  ASSERT_EQ(snap_to("/tmp/snap.jpg"), 0);
  EXPECT_EQ(camd::test::probe_picture(root, "/tmp/snap.jpg"), "mjpeg,640,360");
}

TEST_F(Snapshot, MissingDirectoryIsLoggedAndStillAnswersZero) {
  bring_up(settings(), true);
  EXPECT_EQ(snap_to("/mnt/nowhere/snap.jpg"), 0);
  EXPECT_TRUE(log.contains("failed: No such file or directory")) << log.text();
  EXPECT_FALSE(root.exists("/mnt/nowhere/snap.jpg"));
  // The channel still works afterwards.
  EXPECT_EQ(snap_to("/tmp/after.jpg"), 0);
  EXPECT_EQ(camd::test::probe_picture(root, "/tmp/after.jpg"), "mjpeg,640,360");
}

// A snapshot's record is only as long as its path: the path is read up to its
// terminating zero and no further. The record here ends right before a page
// that cannot be read.
TEST_F(Snapshot, PathIsReadOnlyToItsEnd) {
  bring_up(settings(), true);
  static constexpr char kPath[] = "/tmp/snap01.jpg";
  static_assert(sizeof kPath % alignof(camera_snap_file) == 0, "the record's head stays aligned");
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto *base = static_cast<char *>(mem);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  char *end = base + page;
  auto *record = reinterpret_cast<camera_snap_file *>(end - sizeof(int32_t) - sizeof kPath);
  record->reserved = 0;
  std::memcpy(record->path, kPath, sizeof kPath);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_SNAP_TO_FILE, record), 0);
  EXPECT_EQ(camd::test::probe_picture(root, kPath), "mjpeg,640,360");
  // An empty path names no file.
  record = reinterpret_cast<camera_snap_file *>(end - 2 * sizeof(int32_t));
  std::memset(record, 0, 2 * sizeof(int32_t));
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_SNAP_TO_FILE, record), -1);
  munmap(mem, 2 * page);
}

TEST_F(Snapshot, IntoABuffer) {
  bring_up(settings(), true);
  std::vector<uint8_t> small(1000);
  camera_snap_buf b{static_cast<int>(small.size()), small.data()};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_SNAP_TO_BUF, &b), -1);
  EXPECT_TRUE(log.contains("data size too small data_size:")) << log.text();
  EXPECT_TRUE(log.contains("buffer_size:1000"));

  std::vector<uint8_t> big(1 << 20);
  b = {static_cast<int>(big.size()), big.data()};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_SNAP_TO_BUF, &b), 0);
  ASSERT_GT(b.size, 1000);
  EXPECT_EQ(big[0], 0xFF);
  EXPECT_EQ(big[1], 0xD8);
  EXPECT_EQ(big[b.size - 2], 0xFF);
  EXPECT_EQ(big[b.size - 1], 0xD9);

  b = {static_cast<int>(big.size()), nullptr};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_SNAP_TO_BUF, &b), -1);
}

TEST_F(Snapshot, StillWorksAfterTheSubStreamWasRebuilt) {
  bring_up(settings(), true);
  camera_venc_param v{};
  v.chn = 1;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &v), 0);
  v.width = 256;
  v.height = 144;
  v.framerate = 4;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_SET, &v), 0);
  ASSERT_EQ(snap_to("/tmp/rebuilt.jpg"), 0);
  EXPECT_EQ(camd::test::probe_picture(root, "/tmp/rebuilt.jpg"), "mjpeg,640,360");
  std::vector<uint8_t> big(1 << 20);
  camera_snap_buf b{static_cast<int>(big.size()), big.data()};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_SNAP_TO_BUF, &b), 0);
}

TEST_F(Snapshot, TenFailedTakesLeaveAnEmptyFile) {
  // Not started: no picture reaches the JPEG channel.
  bring_up(settings(), false);
  EXPECT_EQ(snap_to("/tmp/none.jpg"), 0);
  ASSERT_TRUE(root.exists("/tmp/none.jpg"));
  EXPECT_EQ(root.read("/tmp/none.jpg").size(), 0u);
  EXPECT_EQ(log.count("IMP_Encoder_GetStream(2) failed"), 10);
}

}  // namespace
