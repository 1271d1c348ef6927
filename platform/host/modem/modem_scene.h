#pragma once
// What the modelled LTE modem knows and how it behaves: its SIM, network,
// identity and signal, and the faults a test or a person scripts. Read from a
// scene file, one item a line, "key value..."; '#' starts a comment; unknown
// keys are ignored. Missing items keep the values below (a registered modem
// with its SIM, on LTE, whose data call hands out the modem's name server).
//
//   sim 0|1                 SIM inserted
//   registered 0|1          registration state of the network
//   lose_registration N     the next N registration reads answer "searching"
//                           (counted from the moment the item appears)
//   network lte|wcdma|none  radio access of AT+QNWINFO
//   operator NAME           operator of AT+COPS? ("CHN-CT", "CHINA MOBILE"...)
//   imei DIGITS / iccid TEXT / cnum NUMBER / cell ID
//   csq N                   signal index of AT+CSQ (0..31, 99 unknown)
//   qcsq RSSI RSRP SINR RSRQ
//   dns 0|1                 the data call's DHCP server names the modem's
//                           name server (192.168.43.1)
//   slow MS [COMMAND]       replies (to COMMAND only) come MS ms late
//   error COMMAND           COMMAND is answered "ERROR"
//   garble COMMAND          COMMAND is answered with binary noise, no line end
//   flood COMMAND           COMMAND is answered with 4 KiB without a line end
//   silent 0|1              nothing is answered
//
// COMMAND is the command as sent, without its carriage return ("AT+CSQ").
#include <string>
#include <vector>

namespace camd::host {

struct ModemScene {
  bool sim = true;
  bool registered = true;
  int lose_registration = 0;
  std::string network = "lte";
  std::string operator_name = "CHN-CT";
  std::string imei = "867160040494931";
  std::string iccid = "89860319245710372912";
  std::string cnum = "+8613312345678";
  std::string cell = "1A2D001";
  int csq = 24;
  int rssi = -65, rsrp = -92, sinr = 160, rsrq = -9;
  bool dns = true;
  struct Slow {
    int ms;
    std::string command;  // empty: every command
  };
  std::vector<Slow> slow;
  std::vector<std::string> error, garble, flood;
  bool silent = false;

  // Parses a scene text over the defaults.
  static ModemScene parse(const std::string &text);
  // The delay of a reply to command, in ms.
  int delay_ms(const std::string &command) const;
};

}  // namespace camd::host
