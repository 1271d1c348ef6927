/*
 * Turns the text of a scene file into a ModemScene and works out how late a reply comes. Lines
 * apply in order over the defaults, so a repeated single value takes the last one, while slow,
 * error, garble and flood entries add up.
 */
#include "modem_scene.h"

#include <algorithm>
#include <sstream>

namespace camd::host {

ModemScene ModemScene::parse(const std::string &text) {
  ModemScene s;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string key;
    if (!(in >> key)) continue;
    std::string rest;
    std::getline(in >> std::ws, rest);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
    std::istringstream values(rest);
    // Only a bare "1" is true; "yes" or an empty value turns the flag off.
    auto flag = [&] { return rest == "1"; };
    if (key == "sim") {
      s.sim = flag();
    } else if (key == "registered") {
      s.registered = flag();
    } else if (key == "lose_registration") {
      values >> s.lose_registration;
    } else if (key == "network") {
      s.network = rest;
    } else if (key == "operator") {
      s.operator_name = rest;
    } else if (key == "imei") {
      s.imei = rest;
    } else if (key == "iccid") {
      s.iccid = rest;
    } else if (key == "cnum") {
      s.cnum = rest;
    } else if (key == "cell") {
      s.cell = rest;
    } else if (key == "csq") {
      values >> s.csq;
    } else if (key == "qcsq") {
      // Missing trailing numbers keep their former values: "qcsq -70 -95" leaves sinr and rsrq
      // alone.
      values >> s.rssi >> s.rsrp >> s.sinr >> s.rsrq;
    } else if (key == "dns") {
      s.dns = flag();
    } else if (key == "slow") {
      Slow slow{0, ""};
      // "slow 300" leaves the command empty, which delay_ms() matches with all commands.
      values >> slow.ms >> slow.command;
      s.slow.push_back(slow);
    } else if (key == "error") {
      s.error.push_back(rest);
    } else if (key == "garble") {
      s.garble.push_back(rest);
    } else if (key == "flood") {
      s.flood.push_back(rest);
    } else if (key == "silent") {
      s.silent = flag();
    }
  }
  return s;
}

// The longest matching delay counts, not the sum: "slow 200" with "slow 500 AT+CSQ" gives 500 for
// AT+CSQ and 200 for others.
int ModemScene::delay_ms(const std::string &command) const {
  int ms = 0;
  for (const Slow &slow : slow)
    if (slow.command.empty() || slow.command == command) ms = std::max(ms, slow.ms);
  return ms;
}

}  // namespace camd::host
