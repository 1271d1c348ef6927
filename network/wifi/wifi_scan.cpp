// The scan list: iwlist's cells, filtered to the lines that matter, read
// back in pieces, parsed one cell at a time and ordered by quality.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "device_root.h"
#include "network_text.h"
#include "prog_run.h"
#include "utils_log.h"
#include "wifi_utils.h"

namespace {

// Bytes taken from the scan file per read.
constexpr size_t kPiece = 1024;
// Upper limit for text held but not yet split into cells; a read that would pass it ends the
// reading.
constexpr size_t kWindow = 2048;
// Larger than the list handed out, so that the sort can choose the strongest entries before
// wifi_list_get cuts the rest.
constexpr int kCellsKept = 49;

// "iwlist <if> scan | grep -E 'ESSID|Quality|Encryption|Cell|WPA' > FILE",
// the interface name passed as one argument. false when iwlist does not run
// or fails (no file is written then).
bool scan_to_file(const std::string &path) {
  std::string out;
  if (camd::prog_run({"iwlist", wifi_dev_name(), "scan"}, &out) != 0) return false;
  static constexpr const char *kKeep[] = {"ESSID", "Quality", "Encryption", "Cell", "WPA"};
  std::string kept;
  std::istringstream in(out);
  std::string line;
  // Kept lines stay in iwlist's order, which the cell splitting relies on: a "Cell" line opens
  // each block and the lines up to the next one belong to it.
  while (std::getline(in, line)) {
    for (const char *word : kKeep) {
      if (line.find(word) != std::string::npos) {
        kept += line + "\n";
        // Leaves after the first hit, so a line with two of the words, such as ESSID:"WPA", is
        // written once.
        break;
      }
    }
  }
  // The "e" makes the descriptor close on exec, so programs started meanwhile by other threads do
  // not inherit it.
  FILE *f = std::fopen(path.c_str(), "we");
  if (f == nullptr) return false;
  std::fwrite(kept.data(), 1, kept.size(), f);
  std::fclose(f);
  return true;
}

// The number is padded to two digits as iwlist prints it: 7 gives "Cell 07", 12 gives "Cell 12".
std::string marker(int cell) {
  char m[16];
  std::snprintf(m, sizeof m, "Cell %02d", cell);
  return m;
}

// The configured station ssid, through the bus as every caller asks it.
std::string station_ssid() {
  network_wifi_info info{};
  const int ret = SDK_Cmd_Impl(SDK_CMD_NETWORK_STA_WIFIINFO_GET, &info);
  if (ret != 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_NETWORK_STA_WIFIINFO_GET Error, ERRCODE: %d", ret);
    return "";
  }
  return std::string(info.ssid, network::text_len(info.ssid));
}

// A cell that does not parse is logged and left out; the rest of the scan goes on.
void parse_cell(const std::string &cell, std::vector<network_wifi_list_item> *items) {
  network_wifi_list_item item{};
  const int ret = list_wifi_info_get(cell.c_str(), static_cast<int>(cell.size()), &item);
  if (ret != 0) {
    LOG_D("list_wifi_info_get erro: %d", ret);
    return;
  }
  if (static_cast<int>(items->size()) < kCellsKept) items->push_back(item);
}

}  // namespace

// Each check returns its own code, so the logged number tells which part of the cell was missing
// or malformed. The item is reset first and filled along the way, so after a failure it may be
// partly filled and should not be used.
int list_wifi_info_get(const char *text, int length, network_wifi_list_item *item) {
  if (text == nullptr || item == nullptr || length < 0) return -13;
  *item = network_wifi_list_item{};
  const std::string cell(text, strnlen(text, static_cast<size_t>(length)));
  const size_t addr = cell.find("Address");
  if (addr == std::string::npos) return -1;
  if (cell.size() - addr < 25) return -2;
  // "Address: " takes 9 characters, and the address after it, six pairs of digits with five
  // colons, takes 17.
  network::text_set(item->mac, cell.substr(addr + 9, 17).c_str());
  const size_t enc = cell.find("Encryption key");
  if (enc == std::string::npos) return -3;
  if (cell.size() - enc < 15) return -4;
  // "Encryption key:" is 15 characters long, so offset 16 is the second letter of the value: "on"
  // gives n and "off" gives f. The first letter would be o in both cases.
  const char key = enc + 16 < cell.size() ? cell[enc + 16] : '\0';
  if (key == 'n') {
    item->encrypt = 1;
    // "WPA Version" does not match inside "WPA2 Version", so the two tests are independent and a
    // mixed network sets both. An encrypted cell with neither line is taken as WEP.
    const bool wpa = cell.find("WPA Version") != std::string::npos;
    const bool wpa2 = cell.find("WPA2 Version") != std::string::npos;
    network::text_set(item->security, wpa && wpa2 ? "WPA/WPA2" : wpa2 ? "WPA2" : wpa ? "WPA" : "WEP");
  } else if (key == 'f') {
    item->encrypt = 0;
    network::text_set(item->security, "NONE");
  } else {
    return -5;
  }
  const size_t q1 = cell.find('"');
  const size_t q2 = cell.rfind('"');
  // Taking the first and the last quote keeps quotes inside an ssid. This refuses a cell with no
  // quote, with a single one (q1 equals q2), and with an empty name, where q2 is q1 + 1.
  if (q1 == std::string::npos || q2 <= q1 + 1) return -6;
  const std::string ssid = cell.substr(q1 + 1, std::min<size_t>(q2 - q1 - 1, NETWORK_SSID_LEN));
  if (ssid == " ") return -7;
  network::text_set(item->ssid, ssid.c_str());
  // Compares names only: each cell whose ssid equals the configured one gets 1, without asking the
  // link itself.
  item->connected = ssid == station_ssid() ? 1 : 0;
  const size_t q = cell.find("Quality");
  if (q == std::string::npos) return -8;
  const size_t sig = cell.find("/100  Signal", q);
  if (sig == std::string::npos) return -9;
  if (cell.size() - q < 7) return -10;
  // "Quality" and the sign after it take 8 characters. In "Quality=87/100  Signal" the number runs
  // from q + 8 to sig, which is 2 characters; 1 to 4 are accepted.
  if (sig < q + 8 || sig - (q + 8) < 1 || sig - (q + 8) > 4) return -11;
  const std::string num = cell.substr(q + 8, sig - (q + 8));
  char *end = nullptr;
  const long quality = std::strtol(num.c_str(), &end, 10);
  // The whole piece must be a number, so "8x" is refused, as is a value outside 0 to 100.
  if (end == num.c_str() || *end != '\0' || quality < 0 || quality > 100) return -12;
  item->quality = static_cast<int32_t>(quality);
  return 0;
}

// The caller's list is written only at the very end, so a failure leaves it untouched. The scan
// file is removed on both ways out.
int wifi_list_get(network_wifi_list *out) {
  if (out == nullptr) return -1;
  const std::string path = camd::root_path(WIFI_SCAN_FILE);
  FILE *f = scan_to_file(path) ? std::fopen(path.c_str(), "re") : nullptr;
  if (f == nullptr) {
    LOG_E("open file error");
    unlink(path.c_str());
    return -1;
  }
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::rewind(f);

  std::vector<network_wifi_list_item> items;
  if (size > 0) {
    std::string window;
    int cell = 1;
    char piece[kPiece];
    size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) {
      // With 1000 bytes left over, a full piece makes 2024 and fits; with 1500 it would make 2524,
      // and reading stops. What the window already holds is still parsed below.
      if (window.size() + n > kWindow) {
        LOG_E("buff_len %d erro", static_cast<int>(window.size() + n));
        break;
      }
      window.append(piece, n);
      for (;;) {
        const size_t start = window.find(marker(cell));
        if (start == std::string::npos) break;
        // A cell is complete only once the next marker is in the window. Until then it waits for
        // another piece, which also covers a marker split between two reads.
        const size_t next = window.find(marker(cell + 1), start);
        if (next == std::string::npos) break;
        parse_cell(window.substr(start, next - start), &items);
        window.erase(0, next);
        ++cell;
      }
    }
    if (std::ferror(f) != 0) LOG_E("fread error");
    // The last cell has no marker after it, so it runs to the end of the window.
    const size_t start = window.find(marker(cell));
    if (start != std::string::npos) {
      parse_cell(window.substr(start), &items);
    } else if (window.find_first_not_of(" \n") != std::string::npos) {
      LOG_E("no data in %s", WIFI_SCAN_FILE);
    }
  }
  std::fclose(f);
  unlink(path.c_str());

  LOG_D("list_size: %d", static_cast<int>(items.size()));
  // Lists of one or two entries stay in scan order.
  if (items.size() >= 3) {
    std::stable_sort(items.begin(), items.end(),
                     [](const network_wifi_list_item &a, const network_wifi_list_item &b) { return a.quality > b.quality; });
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const network_wifi_list_item &it = items[i];
    LOG_T("[%d] ssid:%s %s signal:%d enable_encrypt:%d %s", static_cast<int>(i), it.ssid, it.mac, it.quality,
          it.encrypt, it.security);
  }
  *out = network_wifi_list{};
  out->ssid_num = static_cast<int32_t>(std::min<size_t>(items.size(), NETWORK_WIFI_LIST_MAX));
  for (int i = 0; i < out->ssid_num; ++i) out->items[i] = items[static_cast<size_t>(i)];
  return 0;
}
