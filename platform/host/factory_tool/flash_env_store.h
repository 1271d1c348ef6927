#pragma once
// The boot-loader environment of the host stand-in: variables kept in one file
// under the device root, one "key=value" line each, with backslash, newline and
// carriage return escaped so that any value survives.
#include <map>
#include <optional>
#include <string>

namespace camd::host {

// The file that holds the variables ("/var/lib/factory_tool/fw_env" under the root).
std::string flash_env_file();

// A key is usable when it is not empty and holds no '=', newline or NUL.
bool flash_env_key_valid(const std::string &key);

// Reads every variable; a missing file is an empty environment.
std::map<std::string, std::string> flash_env_load();

// Sets one variable and rewrites the file atomically, under an exclusive lock so
// that concurrent writers never lose each other's variables. False on failure.
bool flash_env_set(const std::string &key, const std::string &value);

std::optional<std::string> flash_env_get(const std::string &key);

// Encoding of one value in the file (exposed for the tests).
std::string flash_env_escape(const std::string &value);
std::string flash_env_unescape(const std::string &text);

}  // namespace camd::host
