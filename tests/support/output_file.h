#pragma once
// Sends a descriptor of this process (standard output or error) to a file
// while it lives, so a test can wait for a line that another thread prints.
#include <string>

namespace camd::test {

class OutputFile {
 public:
  // fd is 1 or 2; path is a host path (a file of the test's device root).
  OutputFile(int fd, std::string path);
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  // What was written so far.
  std::string text() const;
  bool contains(const std::string &needle) const { return text().find(needle) != std::string::npos; }

 private:
  int fd_;
  int saved_;
  std::string path_;
};

}  // namespace camd::test
