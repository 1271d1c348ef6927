// JPEG snapshots over the bus: a picture of snap_info's size that shows the
// sub stream's OSD, its files, the caller's buffer, the failures, and
// snapshots after the sub stream was rebuilt.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

  ASSERT_EQ(snap_to("/tmp/snap.jpg"), 0);
  EXPECT_EQ(camd::test::probe_picture(root, "/tmp/snap.jpg"), "mjpeg,640,360");
  struct stat st {};
  ASSERT_EQ(stat(root.host("/tmp/snap.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  const auto pic = camd::test::decode_last_picture(root, "/tmp/snap.jpg", nullptr, 640, 360);
  ASSERT_FALSE(pic.empty());
  // Twice the sub stream's coordinates.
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
