#include "fresh_root.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace camd::host {

std::string FreshRoot::source_dir() {
  const char *s = std::getenv("CAMD_SOURCE_DIR");
  return s != nullptr ? s : CAMD_DEFAULT_SOURCE_DIR;
}

std::string FreshRoot::binary_dir() {
  const char *s = std::getenv("CAMD_BINARY_DIR");
  return s != nullptr ? s : CAMD_DEFAULT_BINARY_DIR;
}

FreshRoot::FreshRoot() {
  std::string tmpl = (fs::temp_directory_path() / "camd-root.XXXXXX").string();
  char *made = mkdtemp(tmpl.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
  if (const char *r = std::getenv("CAMD_ROOT")) {
    had_root_ = true;
    old_root_ = r;
  }
  if (const char *p = std::getenv("PATH")) old_path_ = p;
  std::string populate = source_dir() + "/platform/host/rootfs/populate.sh";
  std::string cmd = "CAMD_BINARY_DIR='" + binary_dir() + "' '" + populate + "' '" + path_ + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("populate failed: " + cmd);
  setenv("CAMD_ROOT", path_.c_str(), 1);
  std::string path = source_dir() + "/platform/host/bin:" + old_path_;
  setenv("PATH", path.c_str(), 1);
}

FreshRoot::~FreshRoot() {
  if (had_root_) {
    setenv("CAMD_ROOT", old_root_.c_str(), 1);
  } else {
    unsetenv("CAMD_ROOT");
  }
  setenv("PATH", old_path_.c_str(), 1);
  std::error_code ec;
  if (std::getenv("CAMD_KEEP_ROOT") == nullptr) fs::remove_all(path_, ec);
}

std::string FreshRoot::host(std::string_view camera_path) const { return path_ + std::string(camera_path); }

bool FreshRoot::exists(std::string_view camera_path) const {
  std::error_code ec;
  return fs::exists(host(camera_path), ec);
}

void FreshRoot::write(std::string_view camera_path, std::string_view content) const {
  fs::path p = host(camera_path);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string FreshRoot::read(std::string_view camera_path) const {
  std::ifstream in(host(camera_path), std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace camd::host
