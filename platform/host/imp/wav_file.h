#pragma once
// WAV files of 16-bit PCM: reading one (the host microphone's file) and
// appending to one (the host speaker's file, always a complete file that any
// player opens, also while it grows).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imp_host {

// Mono samples of a WAV file (several channels are mixed down).
struct WavData {
  int rate = 0;
  std::vector<int16_t> samples;
};

// Reads a 16-bit PCM WAV file (a host path). false with the reason in *why.
bool read_wav(const std::string &path, WavData &out, std::string *why);

// The samples at another rate (linear interpolation).
std::vector<int16_t> resample(const WavData &wav, int rate);

// Appends n mono samples at rate to the WAV file at path (a host path; its
// folder is made). A missing file, or one that is not a mono 16-bit WAV of
// that rate as written here, is started afresh. false when it cannot be
// written.
bool append_wav(const std::string &path, int rate, const int16_t *samples, size_t n);

}  // namespace imp_host
