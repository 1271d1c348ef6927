// The recorder finding and pairing cameras: "pair" puts the recorder into
// pairing mode for a camera whose button is held (the camera's id is learned,
// the camera becomes the one the recorder talks to, and it logs in);
// "discover" asks the cameras on the LAN for their address.
#include <memory>

#include "command_groups.h"
#include "discovery_client.h"
#include "recorder_pairing.h"
#include "sim_args.h"

namespace camd::recsim {

namespace {

constexpr uint32_t kPairSeconds = 60;
constexpr uint32_t kDiscoverMs = 1000;

}  // namespace

void register_pair_discover_commands(Console &console) {
  // Made on the first "pair"; it goes with the console, before the master
  // and the recorder it uses.
  auto pairing = std::make_shared<std::unique_ptr<RecorderPairing>>();
  console.add("pair", "[SECONDS]", "pairing mode for a camera whose button is held (60 s)",
              [pairing](ConsoleContext &c, const Args &a) {
                uint32_t seconds = kPairSeconds;
                if (a.size() > 1 || (a.size() == 1 && (!arg_u32(a[0], &seconds) || seconds == 0))) return false;
                if (!*pairing) {
                  *pairing = std::make_unique<RecorderPairing>(c.master, c.recorder, c.master.radio().id());
                  (*pairing)->set_say(c.say);
                }
                (*pairing)->start(std::chrono::seconds(seconds));
                return true;
              });
  console.add("discover", "ADDRESS [MS]", "discovery request to ADDRESS, replies printed for MS (1000)",
              [](ConsoleContext &c, const Args &a) {
                uint32_t ms = kDiscoverMs;
                if (a.empty() || a.size() > 2 || (a.size() == 2 && !arg_u32(a[1], &ms))) return false;
                std::vector<DiscoveryReply> replies;
                if (auto err = discover(a[0], std::chrono::milliseconds(ms), &replies)) {
                  c.say("discover: " + *err);
                  return true;
                }
                for (const auto &r : replies) c.say(describe(r));
                c.say("discover: " + std::to_string(replies.size()) + " replies");
                return true;
              });
}

}  // namespace camd::recsim
