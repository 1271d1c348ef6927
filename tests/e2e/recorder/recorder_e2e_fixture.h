#pragma once
// camd (camd_tap: camd with a tap on the main video stream) and the recorder
// simulator's recorder, paired through app.json, on the simulated RF air over
// the loopback interface of a network namespace that the test makes for
// itself. The test process holds the recorder; camd is its child.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camd_process.h"
#include "recorder.h"
#include "temp_root.h"

namespace camd::test {

inline constexpr uint32_t kRecorderId = 0x0B0B0001;
inline constexpr uint32_t kCameraId = 0x0C0A0001;
// The main stream the camera is given.
inline constexpr int kWidth = 320, kHeight = 180, kFps = 10;

// A frame of the main stream as the camera made it (its tap).
struct CameraFrame {
  bool key = false;
  uint32_t len = 0;
  uint32_t crc = 0;
};

class RecorderEndToEnd : public RootTest {
 protected:
  // loss: of the camera's chip and of the recorder's transmitter alike.
  void SetUp() override { prepare(0.0); }
  void TearDown() override;
  // paired: app.json holds both ids and the recorder knows the camera; else
  // the camera is fresh (no app.json) and the recorder knows no camera.
  void prepare(double loss, bool paired = true);

  void start_camd();
  // The recorder and its master; the camera's frames go to frames().
  void start_recorder(double loss, bool paired = true);
  // Waits until the recorder has answered n log-ins in all.
  bool wait_logins(uint64_t n, std::chrono::milliseconds limit);
  // Waits until the frames received since the last log-in span ms of the
  // camera's time (their pts).
  bool wait_streamed(uint64_t ms, std::chrono::milliseconds limit);
  // Waits for camd to end after a reboot request.
  bool wait_reboot(std::chrono::milliseconds limit);

  std::vector<recsim::FrameRecord> video_frames();
  std::map<uint32_t, CameraFrame> camera_frames() const;
  std::string recording() const { return root.host("/var/recorder/recording.mkv"); }
  std::string ffprobe(const std::string &stream, const std::string &entries) const;

  bool namespace_ready_ = false;
  std::unique_ptr<CamdProcess> camd_;
  std::unique_ptr<recsim::RfMaster> master_;
  std::unique_ptr<recsim::Recorder> recorder_;
  std::mutex mu_;
  std::vector<recsim::FrameRecord> frames_;
  int camd_runs_ = 0;
};

}  // namespace camd::test
