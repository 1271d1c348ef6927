/*
 * Converts between 16-bit linear PCM and 8-bit G.711 codes; no state is carried from one sample to
 * the next. The buffer calls pass a per-sample function as a template argument to one shared
 * encode loop or one shared decode loop. Both laws therefore treat null buffers and odd or
 * negative lengths alike.
 */
#include "g711.h"

#include <imp/imp_log.h>

namespace {

// Upper ends of the eight segments, on the 16-bit scale.
constexpr int kSegEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};
constexpr int kSignBit = 0x80;
constexpr int kQuantMask = 0x0F;
constexpr int kSegShift = 4;
constexpr int kSegMask = 0x70;
constexpr int kUlawBias = 0x84;  // 132: mu-law's offset, so that every segment starts at a power of two

// Gives 8 when the magnitude lies beyond the last segment end; the encoders then emit the largest
// code of that sign.
int segment(int magnitude) {
  for (int seg = 0; seg < 8; ++seg) {
    if (magnitude <= kSegEnd[seg]) return seg;
  }
  return 8;
}

bool refused(const void *a, const void *b) {
  if (a != nullptr && b != nullptr) return false;
  IMP_LOG_ERR("G711", "Error, empty data or transmit failed, exit !\n");
  return true;
}

template <uint8_t (*Encode)(int16_t)>
int encode_all(const int16_t *pcm, uint8_t *out, int pcm_bytes) {
  if (refused(pcm, out)) return -1;
  const int n = pcm_bytes > 0 ? pcm_bytes / 2 : 0;
  for (int i = 0; i < n; ++i) out[i] = Encode(pcm[i]);
  return n;
}

template <int16_t (*Decode)(uint8_t)>
int decode_all(const uint8_t *in, int16_t *pcm, int count) {
  if (refused(in, pcm)) return -1;
  const int n = count > 0 ? count : 0;
  for (int i = 0; i < n; ++i) pcm[i] = Decode(in[i]);
  return n * 2;
}

}  // namespace

uint8_t g711_alaw_encode(int16_t pcm) {
  int value = pcm;
  int mask = 0xD5;
  if (value < 0) {
    mask = 0x55;
    // Maps -1..-32768 onto 0..32767, so even the lowest sample fits the last segment.
    value = -value - 1;
  }
  const int seg = segment(value);
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  int code = seg << kSegShift;
  // Segments 0 and 1 share a step of 16, hence the fixed shift. For 1000: segment 2, shift 5, bits
  // 15, code 0x2F, sent as 0xFA; decoding gives 1008.
  code |= (value >> (seg < 2 ? 4 : seg + 3)) & kQuantMask;
  return static_cast<uint8_t>(code ^ mask);
}

uint8_t g711_ulaw_encode(int16_t pcm) {
  int value = pcm;
  int mask = 0xFF;
  if (value < 0) {
    mask = 0x7F;
    value = -value;
  }
  value += kUlawBias;
  const int seg = segment(value);
  // Reached by magnitudes above 32635, since adding 132 takes them past 0x7FFF.
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  const int code = (seg << kSegShift) | ((value >> (seg + 3)) & kQuantMask);
  return static_cast<uint8_t>(code ^ mask);
}

int16_t g711_alaw_decode(uint8_t code) {
  const int a = code ^ 0x55;
  int t = (a & kQuantMask) << 4;
  const int seg = (a & kSegMask) >> kSegShift;
  if (seg == 0) {
    t += 8;
  } else {
    // 0x108 restores the leading bit (0x100) that the code leaves out and adds half a step (8), so
    // the result is the middle of its interval.
    t = (t + 0x108) << (seg - 1);
  }
  return static_cast<int16_t>((a & kSignBit) != 0 ? t : -t);
}

int16_t g711_ulaw_decode(uint8_t code) {
  // Undoes the encoder's inversion. Code 0xCE becomes 0x31: (8 + 132) << 3 is 1120, less the bias
  // 988, for an original sample of 1000.
  const int u = ~code & 0xFF;
  int t = ((u & kQuantMask) << 3) + kUlawBias;
  t <<= (u & kSegMask) >> kSegShift;
  return static_cast<int16_t>((u & kSignBit) != 0 ? kUlawBias - t : t - kUlawBias);
}

int MY_Audio_PCM2G711a(const int16_t *pcm, uint8_t *out, int pcm_bytes) {
  return encode_all<g711_alaw_encode>(pcm, out, pcm_bytes);
}

int MY_Audio_PCM2G711u(const int16_t *pcm, uint8_t *out, int pcm_bytes) {
  return encode_all<g711_ulaw_encode>(pcm, out, pcm_bytes);
}

int MY_Audio_G711a2PCM(const uint8_t *in, int16_t *pcm, int count) { return decode_all<g711_alaw_decode>(in, pcm, count); }

int MY_Audio_G711u2PCM(const uint8_t *in, int16_t *pcm, int count) { return decode_all<g711_ulaw_decode>(in, pcm, count); }
