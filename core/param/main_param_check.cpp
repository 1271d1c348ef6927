// Bounds of the capability set loaded from app.json.
#include "main_param.h"
#include "utils_log.h"
#include "venc_bounds.h"

namespace {

// One stream: a value outside its bounds takes the built-in one.
bool check_stream(venc_capset &v, int stream) {
  // Fields are judged one by one, so one bad value costs only that field its setting.
  const venc_capset def = main_param_venc_default(stream);
  bool changed = false;
  auto reset = [&](int32_t &field, int32_t value, const char *what) {
    LOG_W("venc_capset[%d].%s %d refused, %d taken", stream, what, field, value);
    field = value;
    changed = true;
  };
  if (!venc_type_ok(v.venc_type)) reset(v.venc_type, def.venc_type, "venc_type");
  // Both sides go back together so that no mixed shape arises: a refused width beside height 720
  // on stream 0 gives 1920x1080, not 1920x720.
  if (!venc_side_ok(v.width, kVencMaxWidth) || !venc_side_ok(v.height, kVencMaxHeight)) {
    reset(v.width, def.width, "width");
    reset(v.height, def.height, "height");
  }
  if (!venc_framerate_ok(v.framerate)) reset(v.framerate, def.framerate, "framerate");
  if (!venc_bitrate_ok(v.bitrate)) reset(v.bitrate, def.bitrate, "bitrate");
  if (!venc_gop_ok(v.gop)) reset(v.gop, def.gop, "gop");
  return changed;
}

}  // namespace

bool main_param_capset_check(capset *caps) {
  if (caps == nullptr) return false;
  bool changed = false;
  // The |= has no short circuit, so stream 1 is checked even when stream 0 has already changed.
  for (int n = 0; n < 2; ++n) changed |= check_stream(caps->camera_capset.venc_capset[n], n);
  return changed;
}
