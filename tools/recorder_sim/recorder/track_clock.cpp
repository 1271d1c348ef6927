#include "track_clock.h"

#include <algorithm>

namespace camd::recsim {

namespace {

// Below this a lead is the camera's ordinary unevenness in publishing.
constexpr int64_t kMinToleranceMs = 20;

}  // namespace

int64_t TrackClock::stamp(uint64_t pts, uint32_t number, int64_t real_ms) {
  const int64_t lead = real_ms - int64_t(pts);
  if (!based_) {
    based_ = true;
    base_ = lead;
  } else if (pts > *last_pts_) {
    const int64_t pts_step = int64_t(pts - *last_pts_);
    const uint32_t numbers = number - last_number_;
    if (numbers == 1) step_ = pts_step;
    if (kind_ == Kind::kByNumber && numbers > 1 && numbers < (1u << 30)) {
      // Until two frames in a row tell the step, the gaps wait for it.
      unsettled_numbers_ += numbers;
      unsettled_pts_ += pts_step;
    }
    if (kind_ == Kind::kByNumber && step_ > 0 && unsettled_numbers_ > 0) {
      // Frames published in between (lost on the way) moved the pts too.
      const int64_t dropped = unsettled_numbers_ - (unsettled_pts_ + step_ / 2) / step_;
      unsettled_numbers_ = unsettled_pts_ = 0;
      if (dropped > 0) {
        base_ += dropped * step_;
        ++jumps_;
      }
    }
  }
  last_pts_ = pts;
  last_number_ = number;
  if (kind_ == Kind::kByClock) {
    leads_[next_] = lead;
    next_ = (next_ + 1) % kWindow;
    count_ = std::min(count_ + 1, kWindow);
    if (count_ == kWindow) {
      const int64_t floor = *std::min_element(leads_.begin(), leads_.end());
      if (floor - base_ > std::max(step_ * 3 / 2, kMinToleranceMs)) {
        base_ = floor;
        ++jumps_;
      }
    }
  }
  // A frame is never captured after the camera published it: a track ahead
  // of the camera's clock was placed by a frame published late (the audio
  // device holds frames while its reader is held up); it comes back, its
  // frames kept in order.
  if (int64_t(pts) + base_ > real_ms) base_ = lead;
  int64_t ms = int64_t(pts) + base_;
  if (last_ms_ && ms <= *last_ms_) {
    ms = *last_ms_ + 1;
    base_ = ms - int64_t(pts);
  }
  last_ms_ = ms;
  return ms;
}

void TrackClock::restart() {
  const uint64_t jumps = jumps_;
  const std::optional<int64_t> last_ms = last_ms_;
  *this = TrackClock(kind_);
  jumps_ = jumps;
  last_ms_ = last_ms;
}

}  // namespace camd::recsim
