#pragma once
// The writer mutex: one identity or MAC write with its read-back at a time
// (slots 14, 15 and 38).
#include "cmtx.h"

namespace factory_ops {

// The mutex, created on the first call (the first login check).
cmtx writer_mutex();

}  // namespace factory_ops
