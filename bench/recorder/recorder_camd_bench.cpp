// camd streaming to the recorder simulator over the simulated RF air, each
// figure a ratio measured in one run.
//
// BM_FrameLatency: from the sensor's capture of a main-stream picture to the
// recorder's receipt of its frame, whole, against the frame interval: the
// sensor's schedule, the encoder, the camera's publication and send, and the
// air. The capture times come from the media stand-in's capture log
// (CAMD_IMP_CAPTURE_LOG: encoder channel, frame number, capture time on the
// machine's monotonic clock), the receipt from the recorder's frame sink on
// the same clock. "latency_ratio" is the median, "latency_p90_ratio" the 90th
// percentile. Goal: a median of at most 2.5 frame intervals on a quiet
// machine. "camera_ms" is the median of its part inside the camera, up to the
// frame's publication (its UTC milliseconds; the two clocks tied at the
// start).
// BM_CamdCostWhileStreaming: camd's CPU time and peak resident memory over
// the same stretch of time while it streams to a logged-in recorder, against
// the same camd with the recorder link disabled (no recorder paired, so the
// link never comes up). "cpu_ratio" and "rss_ratio" are streaming / disabled.
//
// Both run camd on its default camera settings in fresh device roots, in a
// network namespace of the benchmark's own.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camd_process.h"
#include "fresh_root.h"
#include "recorder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMaster = 0x0B0B0001;
constexpr uint32_t kCamera = 0x0C0A0001;
constexpr uint16_t kChipPort = 47001, kRecorderPort = 47002;
constexpr auto kWarmUp = 5s;   // after the log-in (or the same time after start)
constexpr auto kWindow = 15s;  // measured

bool own_namespace() {
  static const bool ok = unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0;
  return ok;
}

void prepare_root(camd::host::FreshRoot &root, bool paired) {
  char app[200];
  if (paired)
    std::snprintf(app, sizeof app, R"({"app_param":{"masterId":"%#x","slaveId":"%#x"}})", kMaster, kCamera);
  else
    std::snprintf(app, sizeof app, R"({"app_param":{"masterId":"","slaveId":"%#x"}})", kCamera);
  root.write("/mnt/config/json/app.json", app);
  root.write("/etc/vantrx/air.conf",
             "port=" + std::to_string(kChipPort) + "\npeer_port=" + std::to_string(kRecorderPort) + "\n");
}

// The recorder end, in this process.
struct RecorderEnd {
  camd::recsim::RfMaster master;
  camd::recsim::Recorder recorder;
  static camd::recsim::MasterSettings settings() {
    camd::recsim::MasterSettings s;
    s.id = kMaster;
    return s;
  }
  static camd::recsim::RecorderSettings recorder_settings() {
    camd::recsim::RecorderSettings s;
    s.camera = kCamera;
    return s;
  }
  RecorderEnd() : master(settings(), kRecorderPort), recorder(master, recorder_settings()) {
    master.connect(kChipPort);
    master.add_station(kCamera);
  }
  void start() {
    recorder.start();
    master.start();
  }
  ~RecorderEnd() {
    master.stop();
    recorder.stop();
  }
  bool logged_in(std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (recorder.stats().logged_in) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
};

int64_t monotonic_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Capture times of encoder channel chn's frames, by frame number, from the
// capture log (the latest line of a number counts).
std::map<uint32_t, int64_t> capture_times(const std::string &path, int chn) {
  std::map<uint32_t, int64_t> out;
  std::ifstream in(path);
  int c = 0;
  uint32_t seq = 0;
  int64_t us = 0;
  while (in >> c >> seq >> us)
    if (c == chn) out[seq] = us;
  return out;
}

// utime + stime of a process in clock ticks, and its peak resident set in kB.
long ticks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), {});
  size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(s.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}
long peak_rss_kb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void BM_FrameLatency(benchmark::State &state) {
  if (!own_namespace()) {
    state.SkipWithError("no network namespace");
    return;
  }
  for (auto _ : state) {
    camd::host::FreshRoot root;
    prepare_root(root, true);
    RecorderEnd end;
    std::mutex mu;
    struct Receipt {
      uint32_t frame_no;
      int64_t at_us;         // monotonic
      int64_t published_ms;  // UTC
    };
    std::vector<Receipt> received;
    uint32_t fps = 0;
    bool measuring = false;
    end.recorder.set_frame_sink([&](const camd::recsim::FrameRecord &r) {
      if (!r.video || r.info.chn != 0) return;
      const int64_t now = monotonic_us();
      std::lock_guard lk(mu);
      fps = r.info.fps;
      if (measuring) received.push_back({r.info.frame_no, now, int64_t(r.info.utc_ms)});
    });
    end.start();
    const std::string log = root.host("/tmp/capture.log");
    setenv("CAMD_IMP_CAPTURE_LOG", log.c_str(), 1);
    camd::test::CamdProcess camd(root.host("/tmp/camd.out"), {}, "camd");
    unsetenv("CAMD_IMP_CAPTURE_LOG");
    if (!end.logged_in(120s)) {
      state.SkipWithError("camd did not log in");
      return;
    }
    std::this_thread::sleep_for(kWarmUp);
    {
      std::lock_guard lk(mu);
      measuring = true;
    }
    std::this_thread::sleep_for(kWindow);
    std::lock_guard lk(mu);
    measuring = false;
    const std::map<uint32_t, int64_t> captured = capture_times(log, 0);
    // UTC less monotonic microseconds, to place the captures on the camera's clock.
    const int64_t utc_less_monotonic =
        std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now().time_since_epoch()).count() - monotonic_us();
    std::vector<int64_t> latency, camera;
    for (const Receipt &r : received) {
      auto it = captured.find(r.frame_no);
      if (it == captured.end()) continue;
      latency.push_back(r.at_us - it->second);
      camera.push_back(r.published_ms * 1000 - (it->second + utc_less_monotonic));
    }
    if (latency.empty() || fps == 0) {
      state.SkipWithError("no frames arrived, or none with a capture time");
      return;
    }
    std::sort(latency.begin(), latency.end());
    const double interval_us = 1e6 / fps;
    state.counters["latency_ratio"] = double(latency[latency.size() / 2]) / interval_us;
    state.counters["latency_p90_ratio"] = double(latency[latency.size() * 9 / 10]) / interval_us;
    state.counters["median_ms"] = double(latency[latency.size() / 2]) / 1000.0;
    std::sort(camera.begin(), camera.end());
    state.counters["camera_ms"] = double(camera[camera.size() / 2]) / 1000.0;
    state.counters["frames"] = double(latency.size());
    state.counters["unmatched"] = double(received.size() - latency.size());
  }
}
BENCHMARK(BM_FrameLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// camd's CPU ticks over the window and its peak RSS, with or without a recorder.
struct Cost {
  long ticks = 0;
  long rss_kb = 0;
  bool ok = false;
};
Cost run_camd(bool streaming) {
  Cost c;
  camd::host::FreshRoot root;
  prepare_root(root, streaming);
  RecorderEnd end;
  end.start();
  camd::test::CamdProcess camd(root.host("/tmp/camd.out"), {}, "camd");
  if (streaming && !end.logged_in(120s)) return c;
  // Both are measured from the same point: log-in, or the start when nothing logs in.
  std::this_thread::sleep_for(kWarmUp);
  const long t0 = ticks(camd.pid());
  std::this_thread::sleep_for(kWindow);
  c.ticks = ticks(camd.pid()) - t0;
  c.rss_kb = peak_rss_kb(camd.pid());
  c.ok = !camd.ended(nullptr) && (!streaming || end.recorder.stats().media.video_frames > 0);
  return c;
}

void BM_CamdCostWhileStreaming(benchmark::State &state) {
  if (!own_namespace()) {
    state.SkipWithError("no network namespace");
    return;
  }
  for (auto _ : state) {
    Cost disabled = run_camd(false);
    Cost streaming = run_camd(true);
    if (!disabled.ok || !streaming.ok || disabled.ticks <= 0 || disabled.rss_kb <= 0) {
      state.SkipWithError("camd did not run through");
      return;
    }
    state.counters["cpu_ratio"] = double(streaming.ticks) / double(disabled.ticks);
    state.counters["rss_ratio"] = double(streaming.rss_kb) / double(disabled.rss_kb);
    state.counters["streaming_rss_kb"] = double(streaming.rss_kb);
  }
}
BENCHMARK(BM_CamdCostWhileStreaming)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
