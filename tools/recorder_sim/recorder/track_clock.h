#pragma once
// Where one track's frames (video or audio) go on the recording's clock.
//
// The camera stamps each frame with a pts that advances by one frame's time
// per frame it publishes, whatever the capture time, and with the UTC
// milliseconds at which it published it. When the camera falls behind (a
// starved encoder, a stalled process) it drops frames before publishing
// them, and their time is missing from the pts: played by the pts alone,
// the track runs slow and drifts away from the other one. A track follows
// the pts, which is even, and moves on by the time of the frames the camera
// dropped, so a player shows a jump there, never slow motion. Two ways tell
// that time, by the kind of track:
//
// - kByNumber: the frame numbers count every frame captured (the audio
//   device's sequence), the pts only those published; a number gap that the
//   pts did not follow is frames dropped before publication, each one step.
//   A frame lost on the way moved the pts on as well, and so moves nothing.
//   The step is learnt from two frames in a row; gaps seen before that are
//   kept and the track moves on by them once it is known.
// - kByClock: the numbers count only what was published (the video
//   encoder's), so the camera's clock tells: once the last five frames were
//   all published later than their pts says, by more than a frame and a
//   half, the track moves on to that clock (by the smallest of those
//   leads). A single late frame moves nothing.
//
// Whatever the kind, a frame is never placed after the time the camera
// published it, since it was captured before: a track that a frame published
// late had put ahead comes back to the camera's clock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace camd::recsim {

class TrackClock {
 public:
  enum class Kind { kByNumber, kByClock };
  explicit TrackClock(Kind kind) : kind_(kind) {}

  // The recording's millisecond for a frame of this track. real_ms: the
  // camera's publication time on the recording's clock (its UTC
  // milliseconds less those of the recording's start). Always later than
  // the previous frame's.
  int64_t stamp(uint64_t pts, uint32_t number, int64_t real_ms);
  // The camera's pts and numbers start afresh (a new log-in); the recording
  // goes on, and the next frame is placed by its publication time.
  void restart();
  // Times the track moved on by frames the camera dropped.
  uint64_t jumps() const { return jumps_; }

 private:
  static constexpr size_t kWindow = 5;  // frames that must all be late

  Kind kind_;
  bool based_ = false;
  int64_t base_ = 0;  // added to the pts
  std::optional<uint64_t> last_pts_;
  uint32_t last_number_ = 0;
  std::optional<int64_t> last_ms_;  // the last frame's place
  int64_t step_ = 0;  // the pts step of one frame
  // Number gaps and the pts they spanned while the step is not known yet
  // (no two frames in a row so far: a camera starved from the start).
  int64_t unsettled_numbers_ = 0, unsettled_pts_ = 0;
  std::array<int64_t, kWindow> leads_{};  // publication time less pts
  size_t count_ = 0, next_ = 0;
  uint64_t jumps_ = 0;
};

}  // namespace camd::recsim
