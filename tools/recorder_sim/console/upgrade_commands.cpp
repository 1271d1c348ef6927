// The upgrade sender's commands: an upgrade of the camera's firmware over the
// link, its state, and stopping it.
#include <memory>

#include "command_groups.h"
#include "sim_args.h"
#include "upgrade_sender.h"

namespace camd::recsim {

void register_upgrade_commands(Console &console) {
  // The three handlers hold the same sender through copies of this pointer, so status and stop act
  // on the upgrade that "upgrade" started. It lives as long as the last handler that holds it.
  auto sender = std::make_shared<UpgradeSender>(console.context().recorder, console.context().say);
  console.add("upgrade", "FILE [block=N] [loss=P] [skip=N,..] [md5=right|wrong|upper] [version=V] [seed=N]",
              "send FILE to the camera as its new firmware (blocks of at most 1006 bytes; loss and skip leave "
              "blocks out of the first pass)",
              [sender](ConsoleContext &c, const Args &a) {
                if (a.empty()) return false;
                UpgradeOptions o;
                o.image = a[0];
                // FILE is the first word and the rest are options; the check above makes a.begin()
                // + 1 valid.
                if (auto err = parse_upgrade_words(Args(a.begin() + 1, a.end()), &o)) {
                  c.say("upgrade: " + *err);
                  return false;
                }
                // A start that fails is reported but still returns true, unlike a bad option
                // above: the command itself was well formed.
                if (auto err = sender->start(o)) c.say("upgrade: " + *err);
                return true;
              });
  console.add("upgrade-status", "", "how the upgrade stands", [sender](ConsoleContext &c, const Args &a) {
    if (!a.empty()) return false;
    // Read once into a local, so that the phase and the counts in the line come from the same
    // call.
    UpgradeStatus s = sender->status();
    c.say("upgrade: " + std::string(phase_name(s.phase)) + ", " + std::to_string(s.blocks) + " blocks, " +
          std::to_string(s.blocks_sent) + " sent, " + std::to_string(s.blocks_left_out) + " left out, " +
          std::to_string(s.blocks_resent) + " resent, " + std::to_string(s.lost_lists) + " lost lists, result " +
          std::to_string(s.result));
    return true;
  });
  console.add("upgrade-stop", "", "stop the upgrade where it is", [sender](ConsoleContext &, const Args &a) {
    if (!a.empty()) return false;
    sender->stop();
    return true;
  });
}

}  // namespace camd::recsim
