/*
 * Turns WAV bytes into mono samples, changes their rate, and adds samples to a growing file.
 * read_wav() loads the whole file and walks its chunks up to the first data chunk, needing the
 * format chunk before it; the rate it stores is what resample() works from. append_wav() continues
 * a file only if its header equals what make_header() would write, then adds the samples and
 * rewrites the header last. Numbers go through byte helpers, so the host's byte order does not
 * matter.
 */
#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace imp_host {

namespace {

constexpr size_t kHeader = 44;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The high half is widened before the shift, since a value of 0x8000 or more would overflow a
// signed int.
uint32_t le32(const uint8_t *p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }
void put16(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t *p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

// The canonical header of a mono 16-bit file holding data_bytes.
void make_header(uint8_t *h, int rate, uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the file, hence 44 - 8 = 36.
  put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, kFormatPcm);
  put16(h + 22, 1);
  put32(h + 24, static_cast<uint32_t>(rate));
  put32(h + 28, static_cast<uint32_t>(rate) * 2);
  put16(h + 32, 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data_bytes);
}

}  // namespace

bool read_wav(const std::string &path, WavData &out, std::string *why) {
  auto fail = [why](const char *text) {
    if (why != nullptr) *why = text;
    return false;
  };
  std::ifstream f(path, std::ios::binary);
  if (!f) return fail("cannot be opened");
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return fail("not a WAV file");
  int channels = 0;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = le32(b.data() + at + 4);
    const size_t body = at + 8;
    const size_t room = b.size() - body;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      if (size < 16 || room < 16) return fail("short format chunk");
      const uint16_t format = le16(b.data() + body);
      channels = le16(b.data() + body + 2);
      // A rate too large for int turns negative here and is refused by the check below.
      out.rate = static_cast<int>(le32(b.data() + body + 4));
      if ((format != kFormatPcm && format != kFormatExtensible) || le16(b.data() + body + 14) != 16 ||
          channels < 1 || out.rate < 1)
        return fail("not 16-bit PCM");
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      if (channels == 0) return fail("data before the format");
      // A file cut short (or still growing) keeps the samples it has.
      const size_t frames = std::min<size_t>(size, room) / (2u * static_cast<size_t>(channels));
      // The division above dropped a partial last frame: 10 bytes of stereo give 2 frames.
      out.samples.resize(frames);
      for (size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += static_cast<int16_t>(le16(b.data() + body + (i * channels + c) * 2));
        out.samples[i] = static_cast<int16_t>(sum / channels);
      }
      return true;
    }
    if (size > room) break;
    // Chunks are padded to an even length, so after a body of 5 bytes the next header starts 6
    // bytes on.
    at = body + size + (size & 1);
  }
  return fail("no data chunk");
}

std::vector<int16_t> resample(const WavData &wav, int rate) {
  if (wav.rate == rate || wav.samples.empty() || rate < 1) return wav.samples;
  const double step = static_cast<double>(wav.rate) / rate;
  const auto n = static_cast<size_t>(static_cast<double>(wav.samples.size()) / step);
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    // Each position is computed afresh from i, so rounding errors do not add up. From rate 8000 to
    // 16000, {0, 100} becomes {0, 50, 100, 100}; the last sample stands in for its missing
    // neighbour.
    const double pos = static_cast<double>(i) * step;
    const auto k = static_cast<size_t>(pos);
    const double frac = pos - static_cast<double>(k);
    const double a = wav.samples[k];
    const double b = k + 1 < wav.samples.size() ? wav.samples[k + 1] : a;
    out[i] = static_cast<int16_t>(std::lround(a + (b - a) * frac));
  }
  return out;
}

bool append_wav(const std::string &path, int rate, const int16_t *samples, size_t n) {
  std::error_code ec;
  // An error here is not reported by itself; a folder that is still missing makes the fopen()
  // calls below fail.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  uint8_t head[kHeader];
  uint8_t want[kHeader];
  uint32_t data_bytes = 0;
  FILE *f = std::fopen(path.c_str(), "r+b");
  if (f != nullptr && std::fread(head, 1, kHeader, f) == kHeader) {
    data_bytes = le32(head + 40);
    // The expected header takes the data length the file itself states, so the comparison tests
    // the other fields, and ftell() tests that length against the real one.
    make_header(want, rate, data_bytes);
    std::fseek(f, 0, SEEK_END);
    // Only a file of this format whose sizes match its length is continued.
    if (std::memcmp(head, want, kHeader) != 0 || std::ftell(f) != static_cast<long>(kHeader + data_bytes)) {
      std::fclose(f);
      f = nullptr;
    }
  } else if (f != nullptr) {
    std::fclose(f);
    f = nullptr;
  }
  bool ok = true;
  if (f == nullptr) {
    f = std::fopen(path.c_str(), "w+b");
    if (f == nullptr) return false;
    data_bytes = 0;
    make_header(want, rate, 0);
    ok = std::fwrite(want, 1, kHeader, f) == kHeader;
  }
  std::vector<uint8_t> bytes(2 * n);
  for (size_t i = 0; i < n; ++i) put16(bytes.data() + 2 * i, static_cast<uint16_t>(samples[i]));
  ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  data_bytes += static_cast<uint32_t>(bytes.size());
  make_header(want, rate, data_bytes);
  // The header is rewritten only after the samples were accepted in full; a short write skips this
  // step and returns false.
  ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(want, 1, kHeader, f) == kHeader;
  // fclose() comes first so that the file is closed even when ok is false, and a failure while
  // flushing counts too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace imp_host
