#pragma once
// Bounds of an encoder stream's settings, kept by every holder of them (the
// capability set of app.json, camera.json, the encoder settings commands): a
// value outside makes the stream's channel fail or overflows the arithmetic
// done with it.
#include <cstdint>

inline constexpr int32_t kVencPayloadH264 = 96;
inline constexpr int32_t kVencPayloadH265 = 265;
inline constexpr bool venc_type_ok(int32_t type) { return type == kVencPayloadH264 || type == kVencPayloadH265; }

// Picture sides are even (two by two pixels share their colour) and within
// the largest stream the camera knows.
inline constexpr int32_t kVencMinSide = 16;
inline constexpr int32_t kVencMaxWidth = 3840;
inline constexpr int32_t kVencMaxHeight = 2160;
inline constexpr bool venc_side_ok(int32_t side, int32_t max) {
  return side >= kVencMinSide && side <= max && side % 2 == 0;
}

inline constexpr int32_t kVencMaxFramerate = 120;
inline constexpr int32_t kVencMaxBitrate = 1 << 20;  // kbit/s
inline constexpr int32_t kVencMaxGop = 65535;
inline constexpr bool venc_framerate_ok(double fps) { return fps >= 1 && fps <= kVencMaxFramerate; }
inline constexpr bool venc_bitrate_ok(int32_t kbps) { return kbps >= 1 && kbps <= kVencMaxBitrate; }
inline constexpr bool venc_gop_ok(int32_t gop) { return gop >= 1 && gop <= kVencMaxGop; }
