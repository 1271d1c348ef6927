#pragma once
// Where one track's frames (video or audio) go on the recording's clock.
//
// The camera stamps each frame with a pts that advances by one frame's time
// per frame, whatever the capture time, and with the UTC milliseconds at
// which it published the frame. When the camera falls behind (a starved
// encoder, a stalled process) its frames are dropped, and their time is
// missing from the pts: played by the pts alone, the track runs slow and
// drifts away from the other one. So a track follows the pts, which is
// even, as long as the frames come when it says; once the last few frames
// were all published later than their pts tells, by more than a frame and a
// half, the track moves on to the camera's clock. A camera that fell behind
// shows as a jump, never as slow motion; a single late frame moves nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace camd::recsim {

class TrackClock {
 public:
  // The recording's millisecond for a frame of this track. real_ms: the
  // camera's publication time on the recording's clock (its UTC
  // milliseconds less those of the recording's start). Never earlier than
  // the previous frame's, for frames whose pts rise.
  int64_t stamp(uint64_t pts, int64_t real_ms);
  // The camera's pts start afresh (a new log-in); the recording goes on.
  void restart();
  // Times the track moved on to the camera's clock.
  uint64_t jumps() const { return jumps_; }

 private:
  static constexpr size_t kWindow = 5;  // frames that must all be late

  bool based_ = false;
  int64_t base_ = 0;  // added to the pts
  std::optional<uint64_t> last_pts_;
  int64_t step_ = 0;  // the pts step between the last two frames
  std::array<int64_t, kWindow> leads_{};  // publication time less pts, newest at next_ - 1
  size_t count_ = 0, next_ = 0;
  uint64_t jumps_ = 0;
};

}  // namespace camd::recsim
