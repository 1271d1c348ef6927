#include "fresh_root.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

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

namespace {

// Runs the host platform's populate script on a folder.
void populate(const std::string &folder) {
  std::string script = FreshRoot::source_dir() + "/platform/host/rootfs/populate.sh";
  std::string cmd = "CAMD_BINARY_DIR='" + FreshRoot::binary_dir() + "' '" + script + "' '" + folder + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("populate failed: " + cmd);
}

// What a populated root depends on: the populate scripts and the built
// programs they copy in. A change to any of them gives another template.
std::string template_key() {
  std::ostringstream all;
  fs::path rootfs = fs::path(FreshRoot::source_dir()) / "platform/host/rootfs";
  std::error_code ec;
  std::vector<fs::path> inputs;
  for (const auto &e : fs::recursive_directory_iterator(rootfs, ec))
    if (e.is_regular_file()) inputs.push_back(e.path());
  inputs.push_back(fs::path(FreshRoot::binary_dir()) / "bin/VD_Factory_Tools");
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path &p : inputs) {
    std::ifstream in(p, std::ios::binary);
    all << p.string() << '\0' << std::string(std::istreambuf_iterator<char>(in), {}) << '\0';
  }
  return std::to_string(std::hash<std::string>{}(all.str()));
}

// A root populated once for every test of a build: the populate script costs
// a few processes, which a test pays on every start, while a copy is cheap.
// Made in a folder of its own and renamed into place, so that tests starting
// side by side never see half of one. Empty when the build folder is not
// writable (the root is then populated directly).
std::string populated_template() {
  fs::path dir = fs::path(FreshRoot::binary_dir()) / "test-root-template";
  fs::path done = dir / template_key();
  std::error_code ec;
  if (fs::is_directory(done, ec)) return done.string();
  fs::create_directories(dir, ec);
  std::string tmpl = (dir / "new.XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return {};
  populate(tmpl);
  if (::rename(tmpl.c_str(), done.c_str()) != 0) fs::remove_all(tmpl, ec);  // another test was first
  return fs::is_directory(done, ec) ? done.string() : std::string();
}

}  // namespace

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
  std::string from = populated_template();
  if (from.empty()) {
    populate(path_);
  } else {
    fs::copy(from, path_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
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
