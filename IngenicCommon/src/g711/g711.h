#pragma once
// G.711 A-law and mu-law for 16-bit linear PCM, both ways, in the classic
// reference form: a sample's magnitude is placed in one of eight segments
// and four bits of it within the segment are kept.
//
// A call without a buffer logs "Error, empty data or transmit failed, exit !"
// on the SDK log and returns -1; an empty input returns 0.
#include <cstdint>

// pcm_bytes / 2 samples of pcm into as many code bytes of out; returns that
// count (an odd last byte is not a sample and is ignored).
int MY_Audio_PCM2G711a(const int16_t *pcm, uint8_t *out, int pcm_bytes);
int MY_Audio_PCM2G711u(const int16_t *pcm, uint8_t *out, int pcm_bytes);

// count code bytes of in into count samples of pcm; returns the bytes of PCM
// written (count x 2).
int MY_Audio_G711a2PCM(const uint8_t *in, int16_t *pcm, int count);
int MY_Audio_G711u2PCM(const uint8_t *in, int16_t *pcm, int count);

// One sample each way.
uint8_t g711_alaw_encode(int16_t pcm);
uint8_t g711_ulaw_encode(int16_t pcm);
int16_t g711_alaw_decode(uint8_t code);
int16_t g711_ulaw_decode(uint8_t code);
