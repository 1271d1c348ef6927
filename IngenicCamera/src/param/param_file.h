/*
 * Reads up to max bytes of a parameter file as text, and writes one text to a main and a backup
 * path.
 */
#pragma once
// Temporary stand-in until the shared parameter-file helpers land.
#include <fstream>
#include <sstream>
#include <string>
#include "device_root.h"
namespace camd {
inline std::string param_file_read(const char *path, int max) {
  std::ifstream f(root_path(path), std::ios::binary);
  std::string s(static_cast<size_t>(max), '\0');
  f.read(s.data(), max);
  s.resize(static_cast<size_t>(f.gcount()));
  // Going through c_str() ends the text at its first zero byte.
  return std::string(s.c_str());
}
inline int param_file_save(const char *path, const char *backup, const char *text) {
  for (const char *p : {path, backup}) {
    std::ofstream f(root_path(p), std::ios::binary | std::ios::trunc);
    if (f) f << text;
  }
  return 0;
}
}  // namespace camd
