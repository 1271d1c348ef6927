#include "frame_rate.h"

namespace imp_host {
namespace {

using Wide = unsigned __int128;

// a.num / a.den and b.num / b.den over the common denominator a.den x b.den.
Wide over(FrameRate a, FrameRate b) { return static_cast<Wide>(a.num) * b.den; }

}  // namespace

bool faster(FrameRate a, FrameRate b) { return over(a, b) > over(b, a); }

FrameRate slower(FrameRate a, FrameRate b) { return faster(a, b) ? b : a; }

bool RateThinner::keep(FrameRate in, FrameRate out) {
  if (!in.valid() || !out.valid() || !faster(in, out)) {
    fresh_ = true;
    return true;
  }
  // Each picture in earns out / in of a picture; a whole one is kept.
  const Wide step = over(out, in), whole = over(in, out);
  if (fresh_ || !(in == in_) || !(out == out_)) {
    in_ = in;
    out_ = out;
    fresh_ = false;
    credit_ = whole;
  } else {
    credit_ += step;
  }
  if (credit_ < whole) return false;
  credit_ -= whole;
  return true;
}

}  // namespace imp_host
