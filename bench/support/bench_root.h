#pragma once
// A device root of its own for a benchmark, so that the layer it brings up
// touches nothing else; removed again at the end.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace camd::bench {

struct BenchRoot {
  std::string path;
  BenchRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "camd-bench.XXXXXX").string();
    path = mkdtemp(tmpl.data());
    setenv("CAMD_ROOT", path.c_str(), 1);
  }
  ~BenchRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  BenchRoot(const BenchRoot &) = delete;
  BenchRoot &operator=(const BenchRoot &) = delete;
};

}  // namespace camd::bench
