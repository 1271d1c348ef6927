// Built-in defaults of network.json.
#include <cstring>

#include "network_param.h"
#include "network_text.h"

namespace {

// The firmware image's default passphrases: the station's and the access point's.
constexpr const char *kDefaultStaPwd = "70913642";
constexpr const char *kDefaultApPwd = "26402640";

// The ip, mac and mask are starting texts: network_module_init ends with
// network_module_dev_info_update, which replaces them with the live ones or with those of a link
// that is not enabled.
void lan_default(network_lan_param *lan) {
  lan->enable = 1;
  network::text_set(lan->name, "eth0");
  network::text_set(lan->ip, "192.168.1.200");
  network::text_set(lan->mac, "46:41:3E:6D:A4:FB");
  network::text_set(lan->mask, "255.255.255.0");
}

void wlan_default(network_wlan_param *w) {
  w->enable = 1;
  // handle_record_set passes this mode down at INIT unless a loaded file brought another.
  w->mode = E_NETWORK_MODE_NONE;
  network::text_set(w->name, "ra0");
  network::text_set(w->ip, "192.168.1.100");
  network::text_set(w->mac, "C0:21:0D:16:1E:F7");
  network::text_set(w->mask, "255.255.255.0");
  network::text_set(w->ssid, "--");
  network::text_set(w->pwd, kDefaultStaPwd);
  network::text_set(w->apip, "192.168.10.1");
  network::text_set(w->apssid, "vd70913642");
  network::text_set(w->appwd, kDefaultApPwd);
}

void lte_default(network_lte_param *l) {
  l->enable = 0;
  network::text_set(l->name, "usb0");
  network::text_set(l->ip, "192.168.1.200");
  network::text_set(l->mac, "46:41:3E:6D:A4:FB");
  network::text_set(l->mask, "255.255.255.0");
  // Must come before the two assignments below, since it clears the whole SIM record, numbers and
  // texts alike.
  std::memset(&l->sim, 0, sizeof l->sim);
  l->sim.sim_num = 1;
  l->sim.sim_switch = 0;
}

}  // namespace

void network_param_default_fill(network_param *p) {
  if (p == nullptr) return;
  // The bits agree with the enables set below (lan 1, wlan 1, lte 0), the same pairing
  // network_module_capset_check keeps.
  p->type = E_NETWORK_TYPE_WIRED | E_NETWORK_TYPE_WIFI;
  p->net_tools = 1;
  lan_default(&p->lan);
  wlan_default(&p->wlan);
  lte_default(&p->lte);
}

int network_param_all_default(network_param *p) {
  if (p == nullptr) return -1;
  network_param_default_fill(p);
  return network_param_save(p);
}
