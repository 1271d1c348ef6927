/*
 * Redirects a descriptor with dup2() and puts the saved duplicate back at the end. Both stdio
 * streams are flushed before each switch, so buffered text still goes to the side it was printed
 * for.
 */
#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace camd::test {

namespace {

void flush_stdio() {
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

OutputFile::OutputFile(int fd, std::string path) : fd_(fd), saved_(::dup(fd)), path_(std::move(path)) {
  flush_stdio();
  int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (file >= 0) {
    ::dup2(file, fd_);
    ::close(file);
  }
}

OutputFile::~OutputFile() {
  flush_stdio();
  if (saved_ >= 0) {
    ::dup2(saved_, fd_);
    ::close(saved_);
  }
}

std::string OutputFile::text() const {
  if (fd_ == 1) std::fflush(stdout);  // standard output is buffered when it is a file
  std::ifstream in(path_);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace camd::test
