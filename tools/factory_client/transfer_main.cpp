// factory_transfer: the factory tool's firmware upload and LAN discovery from
// the command line.
//   factory_transfer upload HOST IMAGE [NAME] [--packet N] [--lose I,J] [--repeat I,J]
//                    [--stall-before I --stall-ms MS]
//   factory_transfer discover BROADCAST [SECONDS]
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "discovery_client.h"
#include "upload_client.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: factory_transfer upload HOST IMAGE [NAME] [--packet N] [--lose I,J] [--repeat I,J]\n"
               "                        [--stall-before I --stall-ms MS]\n"
               "       factory_transfer discover BROADCAST [SECONDS]\n");
  return 2;
}

// Splits at commas, so "3,1,3" gives {1, 3}. Each piece must start with a number, because
// std::stoi throws otherwise.
std::set<int> indexes(const std::string &list) {
  std::set<int> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) out.insert(std::stoi(item));
  return out;
}

int upload(int argc, char **argv) {
  if (argc < 4) return usage();
  std::ifstream in(argv[3], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 1;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string name = argv[3];
  // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so a bare name stays
  // whole; "out/fw.bin" becomes "fw.bin".
  name = name.substr(name.find_last_of('/') + 1);
  factory_client::upload_options opt;
  for (int i = 4; i < argc; i++) {
    std::string a = argv[i];
    // An option standing last without its value fails its own branch, and its leading "--" keeps
    // it out of the name branch too, so it ends in usage().
    bool has_value = i + 1 < argc;
    if (a == "--packet" && has_value)
      opt.packet_data = std::stoi(argv[++i]);
    else if (a == "--lose" && has_value)
      opt.lose = indexes(argv[++i]);
    else if (a == "--repeat" && has_value)
      opt.repeat = indexes(argv[++i]);
    else if (a == "--stall-before" && has_value)
      opt.stall_before = std::stoi(argv[++i]);
    else if (a == "--stall-ms" && has_value)
      opt.stall = std::chrono::milliseconds(std::stoi(argv[++i]));
    else if (a.rfind("--", 0) != 0)
      name = a;
    else
      return usage();
  }
  auto r = factory_client::upload_image(argv[2], 3000, name, image, opt);
  if (!r.connected) {
    std::fprintf(stderr, "cannot connect to %s:3000\n", argv[2]);
    return 1;
  }
  std::printf("%s\n", r.answer.empty() ? (r.closed ? "(closed without answer)" : "(no answer)") : r.answer.c_str());
  // A connection closed without any text counts as success, just like the exact success text. Any
  // other text, or silence until the wait runs out, gives exit status 1.
  return r.answer == "upgrade successful" || (r.answer.empty() && r.closed) ? 0 : 1;
}

int discover(int argc, char **argv) {
  if (argc < 3) return usage();
  int seconds = argc > 3 ? std::atoi(argv[3]) : 3;
  int sock = factory_client::discovery_listen();
  // The order matters: with no socket the send is skipped, and perror reports the error of the
  // step that failed.
  if (sock < 0 || !factory_client::discovery_send(
                      sock, argv[2], factory_client::discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true))) {
    std::perror("discovery");
    return 1;
  }
  int found = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // Waiting in short slices lets the loop look at its deadline again even while nothing arrives.
    auto r = factory_client::discovery_wait(sock, std::chrono::milliseconds(200));
    // The length is tested before any field of the packet is used. Packets with another code are
    // skipped without ending the search.
    if (!r || r->length != DISCOVERY_PACKET_LEN || r->packet.code != DISCOVERY_CODE_GET_REPLY) continue;
    const DiscoveryPacket &p = r->packet;
    const uint8_t *m = p.eth_mac;
    // The wired address is preferred, and the Wi-Fi address is shown only when the wired one is an
    // empty string. The MAC printed is the wired one in either case.
    std::printf("%s\t%s\t%s\t%s\t%02x:%02x:%02x:%02x:%02x:%02x\t%s\n", p.eth_ip[0] ? p.eth_ip : p.wifi_ip,
                p.model_name, p.firmware, p.identity, m[0], m[1], m[2], m[3], m[4], m[5], r->destination.c_str());
    // Counts replies rather than cameras, so one that answers twice is listed twice; the exit
    // status only asks whether there was at least one.
    found++;
  }
  ::close(sock);
  return found > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && std::strcmp(argv[1], "upload") == 0) return upload(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "discover") == 0) return discover(argc, argv);
  return usage();
}
