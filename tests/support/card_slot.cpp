/*
 * Runs the slot script through the shell with the device root and build folder in its environment.
 * Paths are single-quoted; the options stay unquoted so that they split into words.
 */
#include "card_slot.h"

#include "run_command.h"

namespace camd::test {

bool CardSlot::run(const std::string &args) const {
  return command_status("CAMD_ROOT='" + root_.path() + "' CAMD_BINARY_DIR='" + TempRoot::binary_dir() + "' '" +
                        TempRoot::source_dir() + "/platform/host/tfcard/tfcard.sh' " + args) == 0;
}

bool CardSlot::insert(const std::string &options) const { return run("insert " + options); }
bool CardSlot::remove(const std::string &options) const { return run("remove " + options); }

}  // namespace camd::test
