#include "track_clock.h"

#include <algorithm>

namespace camd::recsim {

namespace {

// Below this a lead is the camera's ordinary unevenness in publishing.
constexpr int64_t kMinToleranceMs = 20;

}  // namespace

int64_t TrackClock::stamp(uint64_t pts, int64_t real_ms) {
  const int64_t lead = real_ms - int64_t(pts);
  if (!based_) {
    based_ = true;
    base_ = lead;
  }
  if (last_pts_ && pts > *last_pts_) step_ = int64_t(pts - *last_pts_);
  last_pts_ = pts;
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
  return int64_t(pts) + base_;
}

void TrackClock::restart() {
  const uint64_t jumps = jumps_;
  *this = TrackClock{};
  jumps_ = jumps;
}

}  // namespace camd::recsim
