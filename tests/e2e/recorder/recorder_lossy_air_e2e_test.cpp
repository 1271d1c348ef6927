// The run command's arrangement on a lossy air: camd on its default streams and
// the recorder simulator program beside it in one network namespace, paired
// through app.json, with 5 % loss set on both ends of the simulated RF air.
// Chunks the air lost are sent again, so over two minutes of streaming hardly
// a video frame is missing, and the camera stays logged in all along.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "camd_process.h"
#include "temp_root.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

constexpr const char *kMasterId = "0xb0b0001";
constexpr const char *kCameraId = "0xc0a0001";
constexpr int kChipPort = 47001;
constexpr int kRecorderPort = 47002;
constexpr double kLoss = 0.05;
// Of streaming, from the first video frame the recorder received.
constexpr auto kStreaming = 120s;

// The video frames in the recorder's frame index ("V number key length crc pts
// utc" per frame, in the order received).
struct VideoSeen {
  uint64_t received = 0;
  uint64_t missing = 0;  // numbers skipped between frames received
  uint64_t span_ms = 0;  // between the first and the last, by the camera's clock
};

VideoSeen video_seen(const std::string &index) {
  VideoSeen v;
  std::istringstream in(index);
  std::string line;
  bool first = true;
  uint64_t last = 0, first_utc = 0, last_utc = 0;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    char kind = 0;
    uint64_t no = 0, pts = 0, utc = 0;
    int key = 0;
    unsigned len = 0;
    std::string crc;
    if (!(f >> kind >> no >> key >> len >> crc >> pts >> utc) || kind != 'V') continue;
    if (first) {
      first_utc = utc;
      first = false;
    } else if (no > last) {
      v.missing += no - last - 1;
    }
    last = no;
    last_utc = utc;
    ++v.received;
  }
  v.span_ms = last_utc - first_utc;
  return v;
}

class RecorderLossyAirE2E : public RootTest {
 protected:
  void SetUp() override {
    if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) GTEST_SKIP() << "no network namespace";
    root.write("/mnt/config/json/app.json", std::string(R"({"app_param":{"masterId":")") + kMasterId +
                                                R"(","slaveId":")" + kCameraId + R"("}})");
    std::ostringstream air;
    air << "port=" << kChipPort << "\npeer_port=" << kRecorderPort << "\nloss=" << kLoss << "\nseed=7\n";
    root.write("/etc/vantrx/air.conf", air.str());
    dir_ = root.host("/var/recorder");
    std::filesystem::create_directories(dir_);
  }

  // The recorder simulator as scripts/run.sh starts it, in its own folder.
  void start_recorder() {
    std::ostringstream cmd;
    cmd << "CAMD_ROOT='" << dir_ << "' exec \"$0\" --id " << kMasterId << " --station " << kCameraId
        << " --recording '" << dir_ << "/recording.mkv' --events '" << dir_ << "/events.log' --frames '" << dir_
        << "/frames.idx' port=" << kRecorderPort << " peer_port=" << kChipPort << " loss=" << kLoss
        << " seed=11 </dev/null";
    recorder_ = std::make_unique<CamdProcess>(dir_ + "/recorder.out", std::vector<std::string>{"sh", "-c", cmd.str()},
                                              "recorder_sim");
  }
  // Ends the recorder as Ctrl-C does: it finishes its file and prints its summary.
  bool stop_recorder() {
    kill(recorder_->pid(), SIGTERM);
    int status = 0;
    return wait_until([&] { return recorder_->ended(&status); }, 60s, 100ms) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }
  std::string read(const std::string &name) const {
    std::ifstream in(dir_ + "/" + name);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The recorder's summary: "recorder: N log-ins, ..."
  std::string summary() const {
    std::string out = read("recorder.out");
    size_t at = out.rfind("recorder: ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
  }

  std::string dir_;
  std::unique_ptr<CamdProcess> recorder_;
  std::unique_ptr<CamdProcess> camd_;
};

TEST_F(RecorderLossyAirE2E, TwoMinutesOfVideoLoseAtMostTwoPerCentOfFrames) {
  start_recorder();
  camd_ = std::make_unique<CamdProcess>(root.host("/tmp/camd.out"), std::vector<std::string>{});
  ASSERT_TRUE(wait_until([&] { return video_seen(read("frames.idx")).received > 0; }, 240s, 500ms))
      << read("recorder.out") << root.read("/tmp/camd.out");
  std::this_thread::sleep_for(kStreaming);
  int status = 0;
  EXPECT_FALSE(camd_->ended(&status)) << "camd ended";
  ASSERT_TRUE(stop_recorder()) << read("recorder.out");

  VideoSeen v = video_seen(read("frames.idx"));
  const std::string sum = summary();
  SCOPED_TRACE(sum);
  std::printf("video frames: %llu received, %llu lost over %.1f s\n%s\n",
              static_cast<unsigned long long>(v.received), static_cast<unsigned long long>(v.missing),
              double(v.span_ms) / 1000.0, sum.c_str());
  EXPECT_EQ(sum.rfind("recorder: 1 log-ins,", 0), 0u) << "the camera logged in again";
  EXPECT_EQ(read("events.log").find("link down"), std::string::npos) << read("events.log");
  // Frames came all along (a loaded machine encodes fewer of them).
  EXPECT_GE(v.span_ms, 100000u);
  EXPECT_LE(double(v.missing), 0.02 * double(v.received + v.missing))
      << v.missing << " of " << v.received + v.missing << " video frames lost";
}

}  // namespace
}  // namespace camd::test
