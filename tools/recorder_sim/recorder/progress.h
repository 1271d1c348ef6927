#pragma once
// The recorder's live progress as one line of text.
#include <string>

#include "recorder.h"

namespace camd::recsim {

// now and before: the stats at the end and the start of an interval of
// seconds (the bit rate is the video's over that interval).
std::string progress_line(const RecorderStats &now, const RecorderStats &before, double seconds);

}  // namespace camd::recsim
