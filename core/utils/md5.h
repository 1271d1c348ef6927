#pragma once
// MD5 (RFC 1321).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace camd {

class Md5 {
 public:
  Md5();
  void update(const void *data, size_t len);
  // The digest; the object must not be updated afterwards.
  std::array<uint8_t, 16> final();

 private:
  void block(const uint8_t *p);
  uint32_t state_[4];
  uint64_t bytes_ = 0;
  uint8_t buf_[64];
  size_t used_ = 0;
};

// 32 lower-case hexadecimal digits and a NUL into out.
void md5_hex(const std::array<uint8_t, 16> &digest, char out[33]);
// The MD5 of len bytes at data as 32 lower-case hexadecimal digits.
std::string md5_hex_of(const void *data, size_t len);

}  // namespace camd

// MD5 of the whole file at path (a camera path, mapped into the device root)
// as 32 lower-case hex digits and a NUL. 0, or -1 after perror("open") or
// perror("read"); -1 for NULL arguments.
int Compute_file_md5(const char *path, char out[33]);
