#pragma once
// The version text of an uploaded image: the text of its file name before the
// first ".". It is recorded in the boot loader's environment and shown by the
// camera's tools, so only a short word of letters, digits, "-" and "_" is
// taken as a version: nothing a shell, a parser of the environment or a log
// reader could take for more.
#include <string>

// Most characters of a version.
inline constexpr size_t UPGRADE_VERSION_MAX = 32;

enum class upgrade_version_kind {
  none,  // the name holds no text before a "."
  good,  // a version
  bad,   // text that is no version
};

// Reads the version of file_name (a field of at most 128 bytes, not
// necessarily terminated) into *version (the text found, whatever its kind).
upgrade_version_kind upgrade_version_of(const char *file_name, std::string *version);
