// Filling the discovery reply from the device record, the network module and
// the clock.
#include <arpa/inet.h>

#include <cstring>
#include <ctime>
#include <string>

#include "discovery.h"
#include "discovery_ctx.h"
#include "factory_text.h"
#include "net_utils.h"
#include "network_cmd.h"
#include "system_cmd.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace {

// A public resolver, dotted text of seven characters.
constexpr const char *kDns = "8.8.8.8";

// Takes the address in network byte order, the order inet_ntop reads. An unset address (0 or
// NET_ADDR_NONE) becomes an empty text, so the gateway field goes out as zeros instead of a dotted
// placeholder.
std::string addr_text(uint32_t addr) {
  if (addr == 0 || addr == NET_ADDR_NONE) return "";
  char buf[INET_ADDRSTRLEN] = {};
  in_addr a{addr};
  ::inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

}  // namespace

// The function-local static is built on the first call, and the language makes that safe between
// threads. Init and the discovery thread therefore share one context, whichever asks first.
DiscoveryContext &discovery_ctx() {
  static DiscoveryContext ctx;
  return ctx;
}

bool discovery_fill_device(DiscoveryContext &c, bool with_identity, SystemDeviceInfo *out) {
  SystemDeviceInfo local = {};
  // Everything below works through this reference, so the caller's record is filled in place and
  // the local one only serves callers that passed none.
  SystemDeviceInfo &dev = out != nullptr ? *out : local;
  // Cleared before the read: after a failure the model name is empty, while the other reply fields
  // keep their earlier contents.
  std::memset(c.reply.model_name, 0, sizeof c.reply.model_name);
  int ret = SDK_Cmd_Impl(SDK_CMD_SYSTEM_DEVICE_PARAM_GET, &dev);
  if (ret != 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_SYSTEM_DEVICE_PARAM_GET Error, ERRCODE: %d", ret);
    return false;
  }
  // Copies into the reply never read past their field; the two texts the
  // caller reads whole are terminated.
  dev.software[sizeof dev.software - 1] = '\0';
  dev.uid[sizeof dev.uid - 1] = '\0';
  factory::text_put(c.reply.model_name, dev.modle_name);
  factory::text_put(c.reply.model_type, dev.modle_type);
  // A get passes false here because it builds both texts itself, from the record returned in out.
  if (with_identity) {
    factory::text_put(c.reply.identity, dev.uid);
    factory::text_put(c.reply.firmware, dev.software);
  }
  return true;
}

bool discovery_fill_network(DiscoveryContext &c, bool both_macs, bool log_values) {
  network_base_info info = {};
  int ret = SDK_Cmd_Impl(SDK_CMD_NETWORK_BASE_INFO_GET, &info);
  if (ret != 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_NETWORK_BASE_INFO_GET Error, ERRCODE: %d", ret);
    return false;
  }
  std::string gateway = addr_text(net_get_gateway());
  factory::text_put(c.reply.gateway, gateway.c_str());
  factory::text_put(c.reply.dns, kDns);
  // Type 0 is the wired link; any other value takes the ra0 path. The choice sets both the
  // interface for the broadcast and the address fields that are filled.
  bool wired = info.type == 0;
  if (wired) {
    factory::text_put(c.ifname, "eth0");
    factory::text_put(c.reply.eth_ip, info.lan_ip);
    factory::text_put(c.reply.netmask, info.lan_mask);
    facture_HexStrToMac(info.lan_mac, c.reply.eth_mac);
    if (both_macs) facture_HexStrToMac(info.wlan_mac, c.reply.wifi_mac);
    if (log_values)
      LOG_W("eth0----------------%d--------%d, %s, %s, %s, %s", info.type, wired ? 1 : 0, c.reply.eth_ip,
            c.reply.netmask, c.reply.gateway, c.reply.dns);
  } else {
    factory::text_put(c.ifname, "ra0");
    factory::text_put(c.reply.wifi_ip, info.wlan_ip);
    factory::text_put(c.reply.netmask, info.wlan_mask);
    facture_HexStrToMac(info.lan_mac, c.reply.eth_mac);
    facture_HexStrToMac(info.wlan_mac, c.reply.wifi_mac);
    if (log_values)
      LOG_W("ra0------------------------%d, %s, %s, %s", info.type, c.reply.wifi_ip, c.reply.netmask,
            c.reply.gateway);
  }
  return true;
}

void discovery_fill_time(DiscoveryPacket &p) {
  struct tm tm = {};
  int ms = 0;
  // When local_now gives no time, the plain wall-clock seconds are converted instead, so the date
  // fields are filled either way.
  if (!camd::local_now(&tm, &ms)) {
    time_t now = camd::wall_seconds();
    localtime_r(&now, &tm);
  }
  p.eight = 8;
  // struct tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 11 goes out as
  // 2024 and 12.
  p.year = tm.tm_year + 1900;
  p.month = static_cast<uint8_t>(tm.tm_mon + 1);
  p.day = static_cast<uint8_t>(tm.tm_mday);
  p.hour = static_cast<uint8_t>(tm.tm_hour);
  p.minute = static_cast<uint8_t>(tm.tm_min);
  p.second = static_cast<uint8_t>(tm.tm_sec);
}

int facture_DiscoveryInit(const FactureSearchConf *conf) {
  DiscoveryContext &c = discovery_ctx();
  // Held to the end, because the datagram handler takes the same mutex and must not see a
  // half-filled reply.
  std::lock_guard<std::mutex> lock(c.mutex);
  if (conf != nullptr) {
    // Copied, so the caller's conf need not outlive the call. A null conf leaves the credentials
    // already held in place.
    c.conf = *conf;
    c.conf.username[sizeof c.conf.username - 1] = '\0';
    c.conf.userpwd[sizeof c.conf.userpwd - 1] = '\0';
  }
  if (!discovery_fill_device(c, true, nullptr)) return 0;
  factory::text_put(c.reply.username, c.conf.username);
  // The login password never leaves the camera: its field goes out empty.
  std::memset(c.reply.userpwd, 0, sizeof c.reply.userpwd);
  // The result is ignored on purpose of order: init succeeds without network data, and each get
  // reads the network again.
  discovery_fill_network(c, true, false);
  c.reply.zero0 = 0;
  c.reply.zero1 = 0;
  discovery_fill_time(c.reply);
  // Set last: on a first init that fails above, the flag stays false and the handler drops what
  // arrives.
  c.handler_installed = true;
  return 1;
}

int facture_DiscoveryExit() { return 1; }
