/*
 * Computes MD5 digests of memory and files. Input of any length is gathered in a 64-byte buffer,
 * and each full buffer is mixed into the four state words; final pads the rest and writes the
 * state out as bytes. An object serves for one digest, because final does not reset it.
 */
#include "md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "device_root.h"

namespace camd {
namespace {

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The counts in kS run from 4 to 23, so neither shift reaches 32, which would be undefined.
uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buf_{} {}

void Md5::block(const uint8_t *p) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Words are put together byte by byte, lowest first, so the result does not depend on the
    // host's byte order: 01 02 03 04 gives 0x04030201. The casts keep the shift by 24 out of
    // signed arithmetic.
    m[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 |
           uint32_t(p[i * 4 + 3]) << 24;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // g picks the message word for the round: here i = 16 gives 81 % 16 = 1 and i = 17 gives 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // Computed before the four words shift along, since it needs the old a and b.
    const uint32_t next = b + rotl(a + f + kT[i] + m[g], kS[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::update(const void *data, size_t len) {
  const auto *p = static_cast<const uint8_t *>(data);
  bytes_ += len;
  while (len > 0) {
    // used_ is below 64 whenever the loop gets here, so take is at least 1 and the loop ends. With
    // 60 bytes held and 10 given, 4 complete a block and 6 stay for later.
    const size_t take = std::min(len, sizeof buf_ - used_);
    std::memcpy(buf_ + used_, p, take);
    used_ += take;
    p += take;
    len -= take;
    if (used_ == sizeof buf_) {
      block(buf_);
      used_ = 0;
    }
  }
}

std::array<uint8_t, 16> Md5::final() {
  // Taken before the padding, because update counts the padding bytes too.
  const uint64_t bits = bytes_ * 8;
  const uint8_t pad = 0x80;
  // After 3 message bytes the marker makes 4, 52 zeros lead to 56, and the length fills 64. With
  // 60 bytes held, the zeros first complete that block and then go on to 56 in the next.
  update(&pad, 1);
  const uint8_t zero = 0;
  while (used_ != 56) update(&zero, 1);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (8 * i));
  // These 8 bytes fill the buffer exactly, so the last block is mixed in before state_ is read.
  update(len, 8);
  std::array<uint8_t, 16> out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
  }
  return out;
}

void md5_hex(const std::array<uint8_t, 16> &digest, char out[33]) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < digest.size(); ++i) {
    // The high half of the byte comes first: 0x5a is written as 5 and then a.
    out[i * 2] = kHex[digest[i] >> 4];
    out[i * 2 + 1] = kHex[digest[i] & 0xf];
  }
  out[32] = '\0';
}

std::string md5_hex_of(const void *data, size_t len) {
  Md5 m;
  m.update(data, len);
  char out[33];
  md5_hex(m.final(), out);
  return out;
}

}  // namespace camd

int Compute_file_md5(const char *path, char out[33]) {
  if (path == nullptr || out == nullptr) return -1;
  int fd = open(camd::root_path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror("open");
    return -1;
  }
  camd::Md5 md5;
  char buf[1024];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      std::perror("read");
      close(fd);
      return -1;
    }
    md5.update(buf, static_cast<size_t>(n));
    // A regular file of 2500 bytes comes as 1024, 1024 and 452, and the short read ends the loop.
    // One of 2048 bytes needs a third read, whose 0 bytes leave the digest unchanged.
    if (n < static_cast<ssize_t>(sizeof buf)) break;
  }
  close(fd);
  // out is written only here, so it stays untouched on failure.
  camd::md5_hex(md5.final(), out);
  return 0;
}
