// Requests that write the device identity and the MAC addresses.
#include <cstring>

#include "prog_run.h"
#include "request_kinds.h"
#include "utils_log.h"

namespace factory_requests {

namespace {

// Longest identity taken from each item.
constexpr int kIdChars = 31;
constexpr int kZoltIdChars = 255;
constexpr int kMacDigits = 12;

}  // namespace

FACTURE_REQUEST(req_write_id) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->facture_WriteId == nullptr) return 0;
  char id[kZoltIdChars + 1] = {};
  bool have = false;
  if (const Item item = request_item(msg, "ID"); item.found) {
    const int n = item.length > kIdChars ? kIdChars : item.length;
    std::memcpy(id, item.value, static_cast<size_t>(n));
    LOG_D("IDbuf:%s", id);
    have = true;
  } else if (const Item zolt = request_item(msg, "ZOLTID"); zolt.found) {
    const int n = zolt.length > kZoltIdChars ? kZoltIdChars : zolt.length;
    std::memcpy(id, zolt.value, static_cast<size_t>(n));
    LOG_D("Zolt_IDBuffer:%s", id);
    have = true;
  } else {
    LOG_E("not found uuid sub command in COMMAND_PARAM_TRANSMIT_SYSTEM_WRITE_ID_REQ");
  }
  const bool ok = have && ops->facture_WriteId(session, id, static_cast<int>(std::strlen(id))) != 0;
  return Reply(msg, client, client_length).add("Command_Param", "2009").ret(ok).written();
}

FACTURE_REQUEST(req_write_line_mac) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnWriteLineMac == nullptr) return 0;
  const Item mac = request_item(msg, "Mac");
  if (!mac.found) return 0;
  const bool ok = ops->OnWriteLineMac(session, mac.value, mac.length) != 0;
  if (ok && mac.length == kMacDigits) {
    // The slot accepted exactly twelve hexadecimal digits; the wired interface
    // takes the address at once. Each word reaches ifconfig as one argument.
    const std::string digits(mac.value, kMacDigits);
    LOG_W("cmd:ifconfig eth0 hw ether %s", digits.c_str());
    camd::prog_run({"ifconfig", "eth0", "hw", "ether", digits});
  }
  return Reply(msg, client, client_length).add("Command_Param", "2011").ret(ok).written();
}

FACTURE_REQUEST(req_write_wireless_mac) {
  return set_request(session, msg, client, client_length, "Mac", Need::kPresent, &TlibOps::OnWriteWirelessMac,
                     "2017");
}

}  // namespace factory_requests
