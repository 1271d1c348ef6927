/*
 * Keeps the variables as escaped text lines and changes them by read, modify and replace. Setting
 * one takes the lock, loads the whole file, changes the entry, writes everything to a temporary
 * file and renames that over the old one. Readers take no lock: the rename shows them either the
 * old file or the new.
 */
#include "flash_env_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device_root.h"

namespace camd::host {
namespace {

// Holds an exclusive lock on a lock file next to the environment for its life.
class EnvLock {
 public:
  // The lock has a file of its own because each set replaces the environment file, and a lock on
  // the replaced file would not hold back a writer that opens the new one.
  explicit EnvLock(const std::string &path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~EnvLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  EnvLock(const EnvLock &) = delete;
  EnvLock &operator=(const EnvLock &) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::map<std::string, std::string> parse(std::istream &in) {
  std::map<std::string, std::string> env;
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    env[line.substr(0, eq)] = flash_env_unescape(line.substr(eq + 1));
  }
  return env;
}

}  // namespace

std::string flash_env_file() { return camd::root_path("/var/lib/factory_tool/fw_env"); }

bool flash_env_key_valid(const std::string &key) {
  // The length 4 is given because the literal holds a NUL, at which the string would otherwise
  // end.
  return !key.empty() && key.find_first_of(std::string("=\n\r\0", 4)) == std::string::npos;
}

std::string flash_env_escape(const std::string &value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string flash_env_unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char n = text[++i];
    // Any character but n or r stands for itself, so an escaped backslash followed by n gives a
    // backslash and the letter n, not a newline.
    out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
  }
  return out;
}

std::map<std::string, std::string> flash_env_load() {
  std::ifstream in(flash_env_file());
  if (!in) return {};
  return parse(in);
}

std::optional<std::string> flash_env_get(const std::string &key) {
  auto env = flash_env_load();
  auto it = env.find(key);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

bool flash_env_set(const std::string &key, const std::string &value) {
  if (!flash_env_key_valid(key)) return false;
  const std::string file = flash_env_file();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  EnvLock lock(file + ".lock");
  if (!lock.ok()) return false;
  auto env = flash_env_load();
  env[key] = value;
  const std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto &[k, v] : env) out << k << '=' << flash_env_escape(v) << '\n';
    out.flush();
    // Checked after the flush, so a failed write returns before the rename and the old file stays.
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), file.c_str()) == 0;
}

}  // namespace camd::host
