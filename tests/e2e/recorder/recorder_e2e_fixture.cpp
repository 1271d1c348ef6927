/*
 * Sets up both ends of a simulated radio link for a test and supplies the waits and readers its
 * checks rely on. The setup writes the camera's configuration into the device root and starts the
 * recorder inside the test process. camd starts only when a test asks for it, so configuration can
 * still be changed before that. From then on the recorder's sink fills a frame list shared under a
 * mutex, while log-ins are polled from the recorder's own statistics.
 */
#include "recorder_e2e_fixture.h"

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "camera_param.h"
#include "camera_test_support.h"
#include "run_command.h"
#include "wait_until.h"

namespace camd::test {

namespace {

constexpr uint16_t kChipPort = 47001;
constexpr uint16_t kRecorderPort = 47002;

}  // namespace

void RecorderEndToEnd::prepare(double loss, bool paired) {
  // The air runs over loopback: a namespace of the test's own keeps it apart
  // from every other test's.
  if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) GTEST_SKIP() << "no network namespace";
  namespace_ready_ = true;
  char app[256];
  // %#x drops leading zeros: 0x0B0B0001 is written as "0xb0b0001".
  std::snprintf(app, sizeof app, R"({"app_param":{"masterId":"%#x","slaveId":"%#x"}})", kRecorderId, kCameraId);
  if (paired) root.write("/mnt/config/json/app.json", app);
  std::ostringstream air;
  air << "port=" << kChipPort << "\npeer_port=" << kRecorderPort << "\nloss=" << loss << "\nseed=7\n";
  root.write("/etc/vantrx/air.conf", air.str());
  auto p = std::make_unique<camera_param>(small_camera_param(root, upright_h264(kWidth, kHeight, 160, 96, kFps)));
  ASSERT_EQ(camera_param_save(p.get()), 0);
  std::filesystem::create_directories(root.host("/var/recorder"));
  start_recorder(loss, paired);
}

void RecorderEndToEnd::TearDown() {
  // Both pointers are still null when prepare skipped the test. The recorder goes first because it
  // was built on a reference to the master.
  if (recorder_) recorder_->stop();
  if (master_) master_->stop();
  camd_.reset();
}

void RecorderEndToEnd::start_recorder(double loss, bool paired) {
  recsim::MasterSettings ms;
  ms.id = kRecorderId;
  ms.air.loss = loss;
  ms.air.seed = 11;
  master_ = std::make_unique<recsim::RfMaster>(ms, kRecorderPort);
  master_->connect(kChipPort);
  if (paired) master_->add_station(kCameraId);
  recsim::RecorderSettings rs;
  rs.camera = paired ? kCameraId : 0;
  rs.recording = recording();
  rs.event_log = root.host("/var/recorder/events.log");
  rs.frame_index = root.host("/var/recorder/frames.idx");
  recorder_ = std::make_unique<recsim::Recorder>(*master_, rs);
  // Set before either end starts, so no early frame is missed; non-video frames are dropped.
  recorder_->set_frame_sink([this](const recsim::FrameRecord &r) {
    if (!r.video) return;
    std::lock_guard lk(mu_);
    frames_.push_back(r);
  });
  recorder_->start();
  master_->start();
}

void RecorderEndToEnd::start_camd() {
  // Counted up first, so the first run writes camd-1.out and a restart camd-2.out.
  ++camd_runs_;
  camd_ = std::make_unique<CamdProcess>(root.host("/tmp/camd-" + std::to_string(camd_runs_) + ".out"),
                                        std::vector<std::string>{}, "camd_tap");
}

bool RecorderEndToEnd::wait_logins(uint64_t n, std::chrono::milliseconds limit) {
  return wait_until([&] { return recorder_->stats().logins >= n; }, limit, std::chrono::milliseconds(100));
}

bool RecorderEndToEnd::wait_streamed(uint64_t ms, std::chrono::milliseconds limit) {
  return wait_until(
      [&] {
        std::lock_guard lk(mu_);
        // Measured from the first frame kept: pts 5000 to 6000 satisfies ms = 1000.
        return !frames_.empty() && frames_.back().info.pts - frames_.front().info.pts >= ms;
      },
      limit, std::chrono::milliseconds(200));
}

bool RecorderEndToEnd::wait_reboot(std::chrono::milliseconds limit) {
  int status = 0;
  bool ended = wait_until([&] { return camd_->ended(&status); }, limit, std::chrono::milliseconds(100));
  // After a timeout status is still 0, which would read as a clean exit, hence the check of ended.
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && root.exists("/var/run/reboot-request");
}

std::vector<recsim::FrameRecord> RecorderEndToEnd::video_frames() {
  std::lock_guard lk(mu_);
  return frames_;
}

std::map<uint32_t, CameraFrame> RecorderEndToEnd::camera_frames() const {
  std::map<uint32_t, CameraFrame> out;
  std::istringstream in(root.read("/var/log/tap/video_main.idx"));
  uint32_t no = 0;
  int key = 0;
  CameraFrame f;
  std::string crc;
  // Reading stops at the first line that does not parse; a repeated frame number keeps its last
  // entry. The checksum is hexadecimal, so "1f" becomes 31.
  while (in >> no >> key >> f.len >> crc) {
    f.key = key == 1;
    f.crc = uint32_t(std::stoul(crc, nullptr, 16));
    out[no] = f;
  }
  return out;
}

std::string RecorderEndToEnd::ffprobe(const std::string &stream, const std::string &entries) const {
  return command_output("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entries +
                        " -of csv=p=0 '" + recording() + "'");
}

}  // namespace camd::test
