// A track's place on the recording's clock: the camera's even pts while its
// frames come when the pts says, moved on by the frames the camera dropped
// (told by the audio device's numbers, or by the camera's clock for video),
// so the track spans the time that passed and never plays slow.
#include "track_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace camd::recsim {
namespace {

// A frame as the camera published it.
struct Published {
  uint64_t pts;
  uint32_t number;
  int64_t real_ms;
};

// A camera at `step` ms per frame that publishes each frame `delay` ms after
// its capture; capture times are given, so dropped frames are missing ones.
// Its frames are numbered as published (a video encoder's numbers).
std::vector<Published> camera(const std::vector<int64_t> &captures, uint64_t step, const std::vector<int64_t> &delay) {
  std::vector<Published> out;
  for (size_t i = 0; i < captures.size(); ++i)
    out.push_back({(i + 1) * step, uint32_t(i + 1), captures[i] + (delay.empty() ? 0 : delay[i % delay.size()])});
  return out;
}

std::vector<int64_t> every(int64_t from, int64_t to, int64_t step) {
  std::vector<int64_t> t;
  for (int64_t x = from; x < to; x += step) t.push_back(x);
  return t;
}

std::vector<int64_t> join(std::vector<int64_t> a, const std::vector<int64_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Audio of 40 ms frames numbered by capture, as the device counts them:
// captured from 0 to 2 s, then a stall of 4 s after which the device still
// holds the ten frames captured last and they are published at once, then
// the rest in time; with `lost`, frames 20 to 24 were published but lost on
// the way.
std::vector<Published> audio(bool stall, bool lost) {
  std::vector<Published> f;
  uint64_t pts = 0;
  auto publish = [&](int64_t capture, int64_t real) {
    const uint32_t number = uint32_t(capture / 40);
    pts += 40;
    if (lost && number >= 20 && number < 25) return;
    f.push_back({pts, number, real});
  };
  for (int64_t c = 0; c < 2000; c += 40) publish(c, c);
  if (stall) {
    for (int64_t c = 5600; c < 6000; c += 40) publish(c, 6000);
    for (int64_t c = 6000; c < 9000; c += 40) publish(c, c);
  }
  return f;
}

// Audio of a device read by a starved camera from the start: only every
// tenth frame is published for the first 1.2 s, so no two frames in a row
// tell the step before the camera catches up; then all in time up to 4 s.
std::vector<Published> audio_starved_from_the_start() {
  std::vector<Published> f;
  uint64_t pts = 0;
  for (uint32_t n = 0; n < 100; n += n < 30 ? 10 : 1) {
    pts += 40;
    f.push_back({pts, n, int64_t(n) * 40});
  }
  return f;
}

struct Case {
  std::string name;
  TrackClock::Kind kind;
  std::vector<Published> frames;
  int jumps;          // moves on (-1: any number)
  int64_t span_error;  // the track's span against the time its frames were captured in, at most (ms)
};

TEST(TrackClock, FollowsThePtsUntilTheCameraDropsFramesThenMovesOn) {
  using K = TrackClock::Kind;
  const std::vector<Case> cases = {
      {"even video, publication a little uneven", K::kByClock,
       camera(every(0, 10000, 100), 100, {5, 40, 0, 70, 20}), 0, 20},
      {"one video frame published late does not move the track", K::kByClock,
       camera(every(0, 3100, 100), 100, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 600}), 0, 0},
      // Dropping goes on: the track keeps up with it in steps of a few
      // frames, never further behind than its window of late frames.
      {"every other video frame dropped", K::kByClock,
       camera(join(every(0, 2000, 100), every(2000, 12000, 200)), 100, {}), -1, 550},
      {"video stalled five seconds", K::kByClock, camera(join(every(0, 3000, 100), every(8000, 11000, 100)), 100, {}),
       1, 0},
      {"audio after a stall, placed by the device's numbers", K::kByNumber, audio(true, false), 1, 0},
      {"audio frames lost on the way move nothing", K::kByNumber, audio(false, true), 0, 0},
      {"audio dropped before two frames in a row told the step", K::kByNumber, audio_starved_from_the_start(), 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TrackClock clock(c.kind);
    int64_t last = -1, first = 0;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const int64_t ms = clock.stamp(c.frames[i].pts, c.frames[i].number, c.frames[i].real_ms);
      if (i == 0) first = ms;
      ASSERT_GT(ms, last) << "frame " << i;
      last = ms;
    }
    if (c.jumps >= 0) {
      EXPECT_EQ(clock.jumps(), uint64_t(c.jumps));
    }
    const int64_t real_span = c.frames.back().real_ms - c.frames.front().real_ms;
    EXPECT_LE(std::abs((last - first) - real_span), c.span_error)
        << "span " << last - first << " ms against " << real_span << " ms";
  }
}

TEST(TrackClock, ANewLogInStartsThePtsAfreshOnTheSameClock) {
  for (TrackClock::Kind kind : {TrackClock::Kind::kByClock, TrackClock::Kind::kByNumber}) {
    TrackClock clock(kind);
    int64_t last = 0;
    for (uint32_t n = 1; n <= 50; ++n) last = clock.stamp(n * 100, n, int64_t(n) * 100);
    clock.restart();
    // The camera logged in again 3 s later; its pts and numbers count from
    // the start again.
    const int64_t next = clock.stamp(100, 1, 8000);
    EXPECT_EQ(next, 8000);
    EXPECT_GT(next, last);
    EXPECT_EQ(clock.stamp(200, 2, 8100), 8100);
  }
}

}  // namespace
}  // namespace camd::recsim
