#pragma once
// The three ways in which a parameter file that holds only some members is the
// one a load takes: the backup when there is no main file, the factory default
// when there is neither, and the backup after a main file cut short.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "temp_root.h"

namespace camd::test {

// Camera paths of one parameter file and its backup and factory default.
struct ParamFilePaths {
  const char *main;
  const char *backup;
  const char *factory;
};

// For each of the three ways: removes the three files, lays them out with text
// as the partial file and calls check, under a trace that names the way.
inline void for_each_partial_file(const TempRoot &root, const ParamFilePaths &paths, const std::string &text,
                                  const std::function<void()> &check) {
  const struct {
    const char *name;
    bool broken_main;
    const char *partial;
  } ways[] = {
      {"backup", false, paths.backup},
      {"factory default", false, paths.factory},
      {"backup after a broken main file", true, paths.backup},
  };
  for (const auto &way : ways) {
    SCOPED_TRACE(way.name);
    for (const char *f : {paths.main, paths.backup, paths.factory}) std::remove(root.host(f).c_str());
    if (way.broken_main) root.write(paths.main, "{\"");
    root.write(way.partial, text);
    check();
  }
}

}  // namespace camd::test
