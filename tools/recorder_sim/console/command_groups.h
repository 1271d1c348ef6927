#pragma once
// The console's command groups. Each group lives in its own file and adds its
// commands in its register function; a new group declares its function here
// and adds one call to register_all_commands (command_groups.cpp).
#include "console.h"

namespace camd::recsim {

// The link itself: stop, break, raw pairing, off/on the air, heartbeats, reset.
void register_link_commands(Console &console);
// The recorder's requests to the camera: time, video, motion, microphone,
// flicker, Wi-Fi, delete pairing, key frame, start/stop stream.
void register_camera_commands(Console &console);

// The firmware upgrade over the link (upgrade_commands.cpp).
void register_upgrade_commands(Console &console);

// All groups, in the order above.
void register_all_commands(Console &console);

}  // namespace camd::recsim
