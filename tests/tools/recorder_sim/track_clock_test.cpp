// A track's place on the recording's clock: the camera's even pts while its
// frames come when the pts says, its own clock once it dropped frames, so
// the track spans the time that passed and never plays slow.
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
  int64_t real_ms;
};

// A camera at `step` ms per frame that publishes each frame `delay` ms after
// its capture; capture times are given, so dropped frames are missing ones.
std::vector<Published> camera(const std::vector<int64_t> &captures, uint64_t step, const std::vector<int64_t> &delay) {
  std::vector<Published> out;
  for (size_t i = 0; i < captures.size(); ++i)
    out.push_back({(i + 1) * step, captures[i] + (delay.empty() ? 0 : delay[i % delay.size()])});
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

struct Case {
  std::string name;
  std::vector<Published> frames;
  int jumps;          // moves onto the camera's clock (-1: any number)
  int64_t span_error;  // the track's span against the time the camera's frames span, at most (ms)
};

TEST(TrackClock, FollowsThePtsUntilTheCameraDropsFramesThenItsClock) {
  const std::vector<Case> cases = {
      {"even video, publication a little uneven", camera(every(0, 10000, 100), 100, {5, 40, 0, 70, 20}), 0, 20},
      {"one frame published late does not move the track",
       camera(every(0, 3100, 100), 100, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 600}), 0, 0},
      // Dropping goes on: the track keeps up with it in steps of a few
      // frames, never further behind than its window of late frames.
      {"every other frame dropped", camera(join(every(0, 2000, 100), every(2000, 12000, 200)), 100, {}), -1, 550},
      {"a five second stall in the middle", camera(join(every(0, 3000, 100), every(8000, 11000, 100)), 100, {}), 1,
       0},
      // Audio of 40 ms frames: a stall of 4 s after which the ten frames the
      // device held are published at once, then the rest in time. The track
      // moves on at the fifth of them, a few frames early.
      {"audio after a stall",
       [] {
         std::vector<Published> f = camera(every(0, 2000, 40), 40, {});
         uint64_t pts = f.back().pts;
         for (int i = 0; i < 10; ++i) f.push_back({pts += 40, 6000});
         for (int64_t c = 6000; c < 9000; c += 40) f.push_back({pts += 40, c});
         return f;
       }(),
       1, 250},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TrackClock clock;
    int64_t last = -1, first = 0;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const int64_t ms = clock.stamp(c.frames[i].pts, c.frames[i].real_ms);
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
  TrackClock clock;
  int64_t last = 0;
  for (uint64_t n = 1; n <= 50; ++n) last = clock.stamp(n * 100, int64_t(n) * 100);
  clock.restart();
  // The camera logged in again 3 s later; its pts count from the start again.
  const int64_t next = clock.stamp(100, 8000);
  EXPECT_EQ(next, 8000);
  EXPECT_GT(next, last);
  EXPECT_EQ(clock.stamp(200, 8100), 8100);
}

}  // namespace
}  // namespace camd::recsim
