// The received byte count of one interface from "/proc/net/dev". The second
// header line tells the kernel's format: one that names "compressed" columns,
// one that names "bytes", or an old one without byte counts (read as 0).
#include <cstdio>
#include <cstring>

#include "device_root.h"
#include "wired_handle.h"

namespace {

constexpr int kLineMax = 512;
constexpr size_t kNameMax = 16;

int proc_format(const char *header) {
  if (std::strstr(header, "compressed") != nullptr) return 2;
  if (std::strstr(header, "bytes") != nullptr) return 1;
  return 0;
}

// Scans the numbers after the colon; returns how many values were read and
// the received byte count in *rx.
int scan_counters(int format, const char *numbers, unsigned long long *rx) {
  unsigned long long b0 = 0, b1 = 0, b2 = 0, b3 = 0;
  unsigned u[12] = {};
  int n0 = 0;
  switch (format) {
    case 2:
      return std::sscanf(numbers, "%llu%llu%u%u%u%u%u%u%llu%llu%u%u%u%u%u%u", rx, &b1, &u[0], &u[1], &u[2], &u[3],
                         &u[4], &u[5], &b2, &b3, &u[6], &u[7], &u[8], &u[9], &u[10], &u[11]);
    case 1:
      return std::sscanf(numbers, "%llu%llu%u%u%u%u%n%n%llu%llu%u%u%u%u%u", rx, &b1, &u[0], &u[1], &u[2], &u[3], &n0,
                         &n0, &b2, &b3, &u[4], &u[5], &u[6], &u[7], &u[8]);
    default:
      *rx = 0;  // no byte counts in this format
      return std::sscanf(numbers, "%llu%u%u%u%u%n%n%n%llu%u%u%u%u%u", &b0, &u[0], &u[1], &u[2], &u[3], &n0, &n0, &n0,
                         &b2, &u[4], &u[5], &u[6], &u[7], &u[8]);
  }
}

}  // namespace

int64_t wired_rx_bytes_parse(FILE *f, const char *name) {
  if (f == nullptr || name == nullptr) return -1;
  char line[kLineMax];
  if (std::fgets(line, sizeof line, f) == nullptr || std::fgets(line, sizeof line, f) == nullptr) return -1;
  const int format = proc_format(line);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char *colon = std::strchr(line, ':');
    if (colon == nullptr) continue;
    const char *start = line;
    while (*start == ' ' || *start == '\t') ++start;
    const size_t len = static_cast<size_t>(colon - start);
    if (len >= kNameMax || len != std::strlen(name) || std::strncmp(start, name, len) != 0) continue;
    unsigned long long rx = 0;
    if (scan_counters(format, colon + 1, &rx) >= 10) return static_cast<int64_t>(rx & 0xFFFFFFFFull);
  }
  return -1;
}

int64_t wired_rx_bytes_get(const char *name) {
  FILE *f = std::fopen(camd::root_path("/proc/net/dev").c_str(), "re");
  if (f == nullptr) return -1;
  const int64_t n = wired_rx_bytes_parse(f, name);
  std::fclose(f);
  return n;
}
