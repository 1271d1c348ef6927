#pragma once
// Command line of the recorder simulator.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rf_master.h"

namespace camd::recsim {

struct SimOptions {
  MasterSettings master;
  std::vector<uint32_t> stations;
  uint16_t port = 0;       // own UDP port (0 = any)
  uint16_t peer_port = 0;  // the camera chip's port
  int pair_group = -1;     // pair at start with this id group (-1 = no)
  std::vector<uint8_t> pair_data;
  double seconds = 0;  // run time; 0 = until "quit" or a signal
  // The recorder: the camera it records (0 = the first station) and what it keeps.
  uint32_t camera = 0;
  std::string recording;
  std::string event_log;
  std::string frame_index;
  uint32_t heartbeat_ms = 2000;
  int32_t login_result = 0;
  uint32_t progress_ms = 1000;  // between progress lines (0 = none)
  std::string script;           // console lines run from this file ("" = none)
  std::string upgrade;          // the console's "upgrade" words, run after the log-in ("" = none)
};

extern const char *const kSimUsage;

// Fills out from the arguments; an error text when they are wrong.
std::optional<std::string> parse_sim_options(int argc, char **argv, SimOptions *out);
// "0x..." or decimal; false when it is not a number.
bool parse_number(const std::string &text, uint64_t *out);
// Pairs of hex digits into bytes; false when the text is not that.
bool parse_hex(const std::string &text, std::vector<uint8_t> *out);

}  // namespace camd::recsim
