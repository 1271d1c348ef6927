#pragma once
// The names of the calling process's threads, as prctl set them (a thread
// names itself once it runs: wait for a name to appear).
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace camd::test {

inline std::multiset<std::string> thread_names() {
  std::multiset<std::string> names;
  std::error_code ec;
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

// How many threads carry name (cut to the 15 characters a thread name keeps).
inline size_t threads_named(const std::string &name) { return thread_names().count(name.substr(0, 15)); }

}  // namespace camd::test
