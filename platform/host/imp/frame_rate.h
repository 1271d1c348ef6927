#pragma once
// Frame rates as fractions, and the thinning of a picture flow at one rate
// down to a lower one: a frame-source channel keeps m of every n sensor
// pictures, an encoder channel m of every n pictures of its source. The
// pictures kept are spread evenly and their number is exact (15 of every 20,
// 9 of every 10, ...) wherever the flow starts.
#include <cstdint>

namespace imp_host {

struct FrameRate {
  uint32_t num = 0;
  uint32_t den = 1;

  bool valid() const { return num > 0 && den > 0; }
  friend bool operator==(const FrameRate &, const FrameRate &) = default;
};

// True when a is faster than b (both valid).
bool faster(FrameRate a, FrameRate b);
// The slower of the two.
FrameRate slower(FrameRate a, FrameRate b);

class RateThinner {
 public:
  // The next picture is kept, and the count starts afresh from it.
  void restart() { fresh_ = true; }
  // Whether the next picture of a flow at `in` is kept for a flow at `out`.
  // Every picture is kept when `out` is not slower than `in` or either rate
  // is not valid. A change of either rate restarts the count.
  bool keep(FrameRate in, FrameRate out);

 private:
  bool fresh_ = true;
  FrameRate in_{}, out_{};
  unsigned __int128 credit_ = 0;  // a whole picture is in.num x out.den
};

}  // namespace imp_host
