// camd starved of CPU while it streams to the recorder: pinned to two cores
// beside a busy loop on each, at a lower priority than the loops, for half a
// minute. Its sensor and encoders drop the pictures they cannot make in time,
// so the camera's video has fewer frames than the time that passed; the
// recording still follows real time: its video and its audio span the same
// stretch, and a player shows them in step.
//
// The spans are compared where both tracks end at one instant: camd is fed
// again (its own priority back) until the newest frames of both tracks that
// reached the recorder were published together, so that neither track still
// waits in the camera's send queues when camd is stopped. A track whose tail
// was still queued would look short without any fault of the recording's
// clock.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recorder_e2e_fixture.h"
#include "run_command.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

// Starved after the log-in, then fed again before the recording ends.
constexpr auto kStarved = 30s;
constexpr auto kFed = 8s;
// Fed, the newest audio and video frames the recorder received must have been
// published this close together before camd is stopped; waited for at most
// kCatchUp beyond kFed.
constexpr int64_t kTogetherMs = 500;
constexpr auto kCatchUp = 60s;
constexpr const char *kNice = "19";

// The first two cores this process may use ("" when it has fewer).
std::vector<int> two_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
  for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
    if (CPU_ISSET(c, &set)) cores.push_back(c);
  return cores;
}

// One busy loop on each of the cores while it lives.
class BusyLoops {
 public:
  explicit BusyLoops(const std::vector<int> &cores) {
    for (int core : cores)
      threads_.emplace_back([this, core] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(core, &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
        volatile uint64_t n = 0;
        while (!stop_.load(std::memory_order_relaxed)) n = n + 1;
      });
  }
  ~BusyLoops() {
    stop_ = true;
    for (std::thread &t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Every thread of the process back at the ordinary priority.
void feed(pid_t pid) {
  std::error_code ec;
  for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    setpriority(PRIO_PROCESS, id_t(std::stoul(task.path().filename().string())), 0);
}

// The camera's publication time (UTC ms) of the newest audio and video frame
// in the recorder's frame index.
struct Tails {
  std::optional<uint64_t> audio, video;
};
Tails newest_published(const std::string &index) {
  Tails t;
  std::ifstream in(index);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    char kind = 0;
    std::string no, key, len, crc, pts;
    uint64_t utc_ms = 0;
    if (!(f >> kind >> no >> key >> len >> crc >> pts >> utc_ms)) continue;
    (kind == 'V' ? t.video : t.audio) = utc_ms;
  }
  return t;
}

bool together(const Tails &t) {
  return t.audio && t.video && std::abs(int64_t(*t.audio) - int64_t(*t.video)) <= kTogetherMs;
}

// The presentation times of one stream's packets in the recording.
std::vector<double> packet_times(const std::string &file, const char *stream) {
  std::istringstream in(command_output(std::string("ffprobe -v error -select_streams ") + stream +
                                       " -show_entries packet=pts_time -of csv=p=0 '" + file + "'"));
  std::vector<double> t;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) t.push_back(std::stod(line));
  return t;
}

class StarvedRecorderEndToEnd : public RecorderEndToEnd {};

TEST_F(StarvedRecorderEndToEnd, VideoAndAudioOfTheRecordingSpanTheSameTime) {
  const std::vector<int> cores = two_cores();
  if (cores.size() < 2) GTEST_SKIP() << "fewer than two cores";
  const std::string cpus = std::to_string(cores[0]) + "," + std::to_string(cores[1]);
  // camd runs below the loops' priority, so that it is starved whatever the
  // machine's speed.
  ++camd_runs_;
  camd_ = std::make_unique<CamdProcess>(root.host("/tmp/camd-1.out"),
                                        std::vector<std::string>{"taskset", "-c", cpus, "nice", "-n", kNice},
                                        "camd_tap");
  ASSERT_TRUE(wait_logins(1, 120s)) << root.read("/tmp/camd-1.out");
  {
    BusyLoops busy(cores);
    std::this_thread::sleep_for(kStarved);
  }
  // Fed again, camd catches up. Then it stops at one instant for both
  // tracks, and the recording ends once what it sent before has arrived.
  feed(camd_->pid());
  std::this_thread::sleep_for(kFed);
  const std::string index = root.host("/var/recorder/frames.idx");
  const bool caught_up = wait_until([&] { return together(newest_published(index)); }, kCatchUp, 200ms);
  ASSERT_EQ(kill(camd_->pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(2s);
  const recsim::RecorderStats s = recorder_->stats();
  recorder_->stop();
  ASSERT_TRUE(s.logged_in) << root.read("/var/recorder/events.log");

  // Both tracks from the recording's start, its first video frame.
  const std::vector<double> video = packet_times(recording(), "v");
  const std::vector<double> audio = packet_times(recording(), "a");
  ASSERT_GE(video.size(), 20u) << root.read("/var/recorder/events.log");
  ASSERT_GE(audio.size(), 20u) << root.read("/var/recorder/events.log");
  const double video_span = video.back() - video.front();
  const double audio_span = audio.back() - video.front();
  const double allowed = std::max(0.03 * std::max(video_span, audio_span), 1.0);
  const Tails tails = newest_published(index);
  EXPECT_TRUE(caught_up) << "the newest audio and video frames received were published "
                         << (int64_t(tails.audio.value_or(0)) - int64_t(tails.video.value_or(0)))
                         << " ms apart (audio less video) when camd was stopped";
  EXPECT_LE(std::abs(video_span - audio_span), allowed)
      << "video spans " << video_span << " s, audio " << audio_span << " s; " << video.size()
      << " video frames recorded of " << s.media.video_frames << " received, " << s.media.video_jumps
      << " jumps onto the camera's clock; " << audio.size() << " audio frames recorded of " << s.media.audio_frames
      << " received, " << s.media.audio_jumps << " jumps by frames the camera dropped";
}

}  // namespace
}  // namespace camd::test
