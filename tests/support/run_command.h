#pragma once
// Shell command lines run by tests (set-up of namespaces, reading program
// output), as the machine's shell runs them.
#include <string>

namespace camd::test {

// The exit status of cmd, or -1 when it did not end normally.
int command_status(const std::string &cmd);
// Everything cmd printed on standard output, without trailing newlines and
// blanks.
std::string command_output(const std::string &cmd);

}  // namespace camd::test
