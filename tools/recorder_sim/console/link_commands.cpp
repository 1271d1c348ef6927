// The link's own commands: polls stopped and broken, the master's raw
// pairing, the recorder off and on the air, heartbeats and the RESET one.
#include "command_groups.h"
#include "sim_args.h"

namespace camd::recsim {

// Each handler checks its argument list first and returns false before it touches the master or
// the recorder. The size test stands before a[0] in each condition, so a missing argument is never
// read.
void register_link_commands(Console &console) {
  console.add("stop", "ID", "stop polling station ID", [](ConsoleContext &c, const Args &a) {
    uint32_t id = 0;
    if (a.size() != 1 || !arg_u32(a[0], &id)) return false;
    c.master.send_stop(id);
    return true;
  });
  console.add("break", "ID", "break the link of station ID", [](ConsoleContext &c, const Args &a) {
    uint32_t id = 0;
    if (a.size() != 1 || !arg_u32(a[0], &id)) return false;
    c.master.send_break(id);
    return true;
  });
  console.add("rawpair", "GROUP [HEX]", "the master pairs with id group GROUP and user data HEX",
              [](ConsoleContext &c, const Args &a) {
                // GROUP has to fit one byte because start_pairing gets a uint8_t: without the
                // check 0x1FF would be cut to 0xFF and pair with another group. When HEX is not
                // given, data stays empty.
                uint32_t group = 0;
                std::vector<uint8_t> data;
                if (a.empty() || a.size() > 2 || !arg_u32(a[0], &group) || group > 0xFF) return false;
                if (a.size() == 2 && !parse_hex(a[1], &data)) return false;
                c.master.start_pairing(static_cast<uint8_t>(group), data);
                return true;
              });
  console.add("unpair", "", "end the master's pairing", [](ConsoleContext &c, const Args &a) {
    if (!a.empty()) return false;
    c.master.stop_pairing();
    return true;
  });
  for (const char *word : {"off", "on"}) {
    // The word is compared as a std::string, since == on two char pointers would compare
    // addresses. The handler captures the flag by value because it runs long after this loop has
    // ended.
    const bool off = std::string(word) == "off";
    console.add(word, "", off ? "the recorder leaves the air" : "the recorder is back on the air",
                [off](ConsoleContext &c, const Args &a) {
                  if (!a.empty()) return false;
                  c.recorder.vanish(off);
                  return true;
                });
  }
  console.add("heartbeat", "off|on", "off: the recorder sends the camera nothing",
              [](ConsoleContext &c, const Args &a) {
                // Other words are refused here, as the comparison below would take them for "off".
                if (a.size() != 1 || (a[0] != "off" && a[0] != "on")) return false;
                c.recorder.set_heartbeats(a[0] == "on");
                return true;
              });
  console.add("reset", "", "a \"RESET\" heartbeat: the camera reboots", [](ConsoleContext &c, const Args &a) {
    if (!a.empty()) return false;
    c.recorder.send_reset();
    return true;
  });
}

}  // namespace camd::recsim
