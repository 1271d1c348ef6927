#include "card_slot.h"

#include <sys/wait.h>

#include <cstdlib>

namespace camd::test {

bool CardSlot::run(const std::string &args) const {
  const std::string cmd = "CAMD_ROOT='" + root_.path() + "' CAMD_BINARY_DIR='" + TempRoot::binary_dir() + "' '" +
                          TempRoot::source_dir() + "/platform/host/tfcard/tfcard.sh' " + args;
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

bool CardSlot::insert(const std::string &options) const { return run("insert " + options); }
bool CardSlot::remove(const std::string &options) const { return run("remove " + options); }

}  // namespace camd::test
