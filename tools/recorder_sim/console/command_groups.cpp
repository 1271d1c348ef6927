/*
 * Fills one console by calling the three group registration functions in turn.
 */
#include "command_groups.h"

namespace camd::recsim {

void register_all_commands(Console &console) {
  register_link_commands(console);
  register_camera_commands(console);
  register_upgrade_commands(console);
}

}  // namespace camd::recsim
