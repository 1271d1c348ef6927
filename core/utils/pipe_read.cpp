#include "pipe_read.h"

#include <algorithm>
#include <cstring>

namespace camd::detail {
namespace {

constexpr int kPieceMax = 1024;
constexpr const char *kBlanks = " \t\r\n\v\f";

}  // namespace

void pipe_drain(FILE *f) {
  char buf[kPieceMax];
  while (std::fread(buf, 1, sizeof buf, f) > 0) {
  }
}

int pipe_first_word_of_last_piece(FILE *f, char *out, int size) {
  out[0] = '\0';
  // A piece needs room for one character and its terminator; with size 1 out
  // can hold nothing but the terminator, so the output is only drained.
  if (size < 2) {
    pipe_drain(f);
    return 0;
  }
  char piece[kPieceMax];
  const int n = std::min(size, kPieceMax);
  while (std::fgets(piece, n, f) != nullptr) {
    const size_t start = std::strspn(piece, kBlanks);
    if (piece[start] == '\0') continue;
    const size_t len = std::strcspn(piece + start, kBlanks);
    std::memcpy(out, piece + start, len);
    out[len] = '\0';
  }
  return static_cast<int>(std::strlen(out));
}

int pipe_last_piece(FILE *f, char *out, int len) {
  out[0] = '\0';
  if (len < 2) {
    pipe_drain(f);
    return 0;
  }
  char piece[kPieceMax];
  const int n = std::min(len, kPieceMax);
  while (std::fgets(piece, n, f) != nullptr) {
    std::memcpy(out, piece, std::strlen(piece) + 1);
  }
  return static_cast<int>(std::strlen(out));
}

bool pipe_has_pattern(FILE *f, const char *pattern) {
  char piece[256];
  while (std::fgets(piece, sizeof piece, f) != nullptr) {
    if (std::strstr(piece, pattern) != nullptr) return true;
  }
  return false;
}

}  // namespace camd::detail
