#include "device_root.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>

namespace camd {
namespace {

// Top folders of the camera's own file system. Program folders of the host
// (/bin, /usr, /lib) are not among them: the shell and harmless tools are the
// machine's own, and stand-ins come first on PATH.
constexpr std::array<std::string_view, 9> kCameraTops = {
    "/mnt", "/tmp", "/dev", "/proc", "/opt", "/etc", "/sys", "/var", "/media"};

bool starts_camera_path(std::string_view s) {
  for (auto top : kCameraTops) {
    if (s.substr(0, top.size()) == top &&
        (s.size() == top.size() || s[top.size()] == '/')) {
      return true;
    }
  }
  return false;
}

// Program folders: a command line's "/bin/sync" names the device root's own
// program when the root holds one (a stand-in the firmware calls by absolute
// path), else the machine's.
constexpr std::array<std::string_view, 2> kProgramTops = {"/bin/", "/sbin/"};

bool is_word_break(char c);

bool root_program(std::string_view s, const std::string &root) {
  bool program = false;
  for (auto top : kProgramTops) program = program || s.substr(0, top.size()) == top;
  if (!program) return false;
  size_t end = 0;
  while (end < s.size() && !is_word_break(s[end])) ++end;
  struct stat st {};
  return ::stat((root + std::string(s.substr(0, end))).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_word_break(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '"': case '\'': case '=': case '>':
    case '<': case '(': case ';': case '|': case '&': case '`': case ':':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string device_root() {
  const char *r = std::getenv("CAMD_ROOT");
  if (r == nullptr || *r == '\0') return {};
  std::string root(r);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

bool on_host() {
  const char *r = std::getenv("CAMD_ROOT");
  return r != nullptr && *r != '\0';
}

std::string root_path(std::string_view camera_path) {
  std::string root = device_root();
  if (root.empty() || camera_path.empty() || camera_path.front() != '/') {
    return std::string(camera_path);
  }
  // Already mapped (a path handed on twice) stays as it is.
  if (camera_path.substr(0, root.size()) == root &&
      (camera_path.size() == root.size() || camera_path[root.size()] == '/')) {
    return std::string(camera_path);
  }
  return root + std::string(camera_path);
}

std::string root_cmd(std::string_view cmd) {
  std::string root = device_root();
  if (root.empty()) return std::string(cmd);
  std::string out;
  out.reserve(cmd.size() + 4 * root.size());
  for (size_t i = 0; i < cmd.size(); ++i) {
    bool at_word_start = (i == 0) || is_word_break(cmd[i - 1]);
    if (at_word_start && cmd[i] == '/' && (starts_camera_path(cmd.substr(i)) || root_program(cmd.substr(i), root)) &&
        cmd.substr(i, root.size()) != root) {
      out += root;
    }
    out += cmd[i];
  }
  return out;
}

std::string camera_path(std::string_view host_path) {
  std::string root = device_root();
  if (root.empty() || host_path.substr(0, root.size()) != root) {
    return std::string(host_path);
  }
  if (host_path.size() == root.size()) return "/";
  if (host_path[root.size()] != '/') return std::string(host_path);
  return std::string(host_path.substr(root.size()));
}

}  // namespace camd
