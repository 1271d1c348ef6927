/*
 * Turns the simulator's command line into one SimOptions and checks it on the way.
 * parse_sim_options walks the arguments once: an option takes the argument after it as its value,
 * while key=value words are collected as lines of air settings and parsed together after the loop.
 * Checks that involve several options also wait until then, so they do not depend on the order of
 * the arguments. The first error ends the parse and comes back as text, with out possibly filled
 * in part; nullopt means success.
 */
#include "sim_options.h"

#include <algorithm>
#include <cstdlib>

#include "air_settings.h"

namespace camd::recsim {

// The defaults in brackets are copied by hand from the initialisers in MasterSettings and
// SimOptions, so a change there has to be repeated here.
const char *const kSimUsage =
    "usage: recorder_sim [options] [key=value ...]\n"
    "  --id ID            the master's RF id\n"
    "  --station ID       a camera (slave) to poll; up to 4\n"
    "  --broadcast-ms N   between beacons (1000)\n"
    "  --poll-ms N        between the rounds of polls (1000)\n"
    "  --slot-flags N     slot flags of every poll (15)\n"
    "  --pair GROUP       pair at start with this id group\n"
    "  --pair-data HEX    the master's pairing user data\n"
    "  --seconds N        run time (default: until \"quit\" or a signal)\n"
    "  --camera ID        the camera to record (default: the first station)\n"
    "  --recording FILE   write its video and audio into this Matroska file\n"
    "  --events FILE      append the event log (log-ins, alarms, reports) to this file\n"
    "  --frames FILE      one line per frame received: V|A number key length crc32 pts utc_ms\n"
    "  --heartbeat-ms N   between heartbeats (2000)\n"
    "  --login-result N   the result code that answers a log-in (0 = accepted)\n"
    "  --progress-ms N    between progress lines (1000; 0 = none)\n"
    "  --script FILE      run console commands from FILE (\"sleep S\" and \"wait login [S]\" pace it)\n"
    "  --upgrade \"FILE [block=N] [loss=P] [skip=N,..] [md5=right|wrong|upper]\"\n"
    "                     once the camera has logged in, send FILE as its new firmware\n"
    "                     (the console's \"upgrade\" command; not together with --script)\n"
    "  key=value          air settings as in air.conf: port, peer_port (the camera chip's),\n"
    "                     rate_bps, delay_us, loss, bit_error, seed\n"
    "console commands on standard input, one a line; \"help\" lists them, \"quit\" ends\n";

bool parse_number(const std::string &text, uint64_t *out) {
  if (text.empty()) return false;
  char *end = nullptr;
  // Base 0 lets the prefix pick the radix: 0x10 gives 16, 10 gives ten and 010 gives eight. The
  // end pointer must reach the terminator, so "12ms" is refused instead of being read as 12.
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (end == nullptr || *end != '\0') return false;
  *out = v;
  return true;
}

// An odd length leaves out untouched, a bad pair leaves the bytes before it in out, and an empty
// text succeeds with no bytes.
bool parse_hex(const std::string &text, std::vector<uint8_t> *out) {
  if (text.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    char *end = nullptr;
    std::string byte = text.substr(i, 2);
    long v = std::strtol(byte.c_str(), &end, 16);
    if (end == nullptr || *end != '\0') return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

std::optional<std::string> parse_sim_options(int argc, char **argv, SimOptions *out) {
  std::string air_text;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      if (a.find('=') == std::string::npos) return "unexpected argument " + a;
      air_text += a + "\n";
      continue;
    }
    if (i + 1 >= argc) return a + " needs a value";
    std::string v = argv[++i];
    uint64_t n = 0;
    // Tried on every value but tested only after the options that take text, so a file name is not
    // reported as a bad number.
    bool number = parse_number(v, &n);
    if (a == "--pair-data") {
      if (!parse_hex(v, &out->pair_data)) return "bad hex " + v;
      continue;
    }
    if (a == "--upgrade") {
      out->upgrade = v;
      continue;
    }
    if (a == "--recording" || a == "--events" || a == "--frames" || a == "--script") {
      (a == "--recording" ? out->recording
       : a == "--events"  ? out->event_log
       : a == "--frames"  ? out->frame_index
                          : out->script) = v;
      continue;
    }
    // Handled before the integer test because parse_number takes no fraction: it would stop at the
    // dot of 0.5.
    if (a == "--seconds") {
      char *end = nullptr;
      out->seconds = std::strtod(v.c_str(), &end);
      if (end == nullptr || *end != '\0' || out->seconds < 0) return "bad number " + v;
      continue;
    }
    if (!number) return "bad number " + v;
    if (a == "--id") {
      out->master.id = static_cast<uint32_t>(n);
    } else if (a == "--station") {
      if (n == 0 || out->stations.size() == 4) return "bad station " + v;
      out->stations.push_back(static_cast<uint32_t>(n));
    } else if (a == "--broadcast-ms") {
      out->master.broadcast_period_ms = static_cast<uint32_t>(n);
    } else if (a == "--poll-ms") {
      out->master.poll_period_ms = static_cast<uint32_t>(n);
    } else if (a == "--slot-flags") {
      out->master.slot_flags = static_cast<uint8_t>(n);
    } else if (a == "--camera") {
      if (n == 0 || n > 0xFFFFFFFFu) return "bad camera " + v;
      out->camera = static_cast<uint32_t>(n);
    } else if (a == "--heartbeat-ms") {
      if (n == 0) return "bad period " + v;
      out->heartbeat_ms = static_cast<uint32_t>(n);
    } else if (a == "--login-result") {
      out->login_result = static_cast<int32_t>(n);
    } else if (a == "--progress-ms") {
      out->progress_ms = static_cast<uint32_t>(n);
    } else if (a == "--pair") {
      // The group has to fit one byte; the int field keeps -1 free to mean no pairing.
      if (n > 0xFF) return "bad id group " + v;
      out->pair_group = static_cast<int>(n);
    } else {
      return "unknown option " + a;
    }
  }
  if (!out->upgrade.empty() && !out->script.empty())
    return std::string("--upgrade and --script: put the upgrade line into the script");
  int errors = 0;
  air::AirConfig c = air::parse_air_config(air_text, &errors);
  if (errors != 0) return "bad air setting in: " + air_text;
  out->master.air = c.air;
  out->port = c.port;
  out->peer_port = c.peer_port;
  if (out->camera == 0 && !out->stations.empty()) out->camera = out->stations.front();
  // The recorded camera must also be polled, so one missing from the list is added as the last
  // station: --station 1 --camera 5 gives stations 1 and 5. With four other stations there is no
  // slot left for it.
  if (out->camera != 0 && std::find(out->stations.begin(), out->stations.end(), out->camera) == out->stations.end()) {
    if (out->stations.size() == 4) return std::string("the camera is a fifth station");
    out->stations.push_back(out->camera);
  }
  return std::nullopt;
}

}  // namespace camd::recsim
