// The words of the console's "upgrade" command.
#include <sstream>

#include "sim_options.h"
#include "upgrade_sender.h"

namespace camd::recsim {

// Fills o word by word and stops at the first wrong one, so words before it have already changed o
// when the error text comes back. Keys not named keep their values, and a repeated key overwrites,
// except skip, which adds.
std::optional<std::string> parse_upgrade_words(const std::vector<std::string> &words, UpgradeOptions *o) {
  for (const std::string &w : words) {
    // Splits at the first '=', so "version=a=b" gives the value "a=b".
    const size_t eq = w.find('=');
    if (eq == std::string::npos) return "not KEY=VALUE: " + w;
    const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
    uint64_t n = 0;
    if (key == "block" || key == "seed") {
      // Keeps the cast to uint32_t below from cutting off high bits; kUpgradeBlockMax is not
      // checked here.
      if (!parse_number(value, &n) || n > 0xFFFFFFFFu) return "not a number: " + w;
      (key == "block" ? o->block_size : o->seed) = uint32_t(n);
    } else if (key == "loss") {
      std::istringstream in(value);
      double p = -1;
      // eof() refuses trailing text such as "0.5x".
      if (!(in >> p) || !in.eof() || p < 0 || p >= 1) return "loss must be in 0..1: " + w;
      o->loss = p;
    } else if (key == "skip") {
      std::istringstream in(value);
      std::string item;
      while (std::getline(in, item, ',')) {
        if (!parse_number(item, &n) || n == 0 || n > 0xFFFFFFFFu) return "not a block number: " + item;
        // The set drops repeats: "3,7,3" leaves 3 and 7.
        o->skip.insert(uint32_t(n));
      }
    } else if (key == "md5") {
      if (value == "right")
        o->md5 = Md5Mode::kRight;
      else if (value == "wrong")
        o->md5 = Md5Mode::kWrong;
      else if (value == "upper")
        o->md5 = Md5Mode::kUpperCase;
      else
        return "md5 is right, wrong or upper: " + w;
    } else if (key == "version") {
      o->version = value;
    } else {
      return "unknown: " + w;
    }
  }
  return std::nullopt;
}

}  // namespace camd::recsim
