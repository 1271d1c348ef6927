// JSON form of network_param. In the lte section the SIM keys stand in the
// file's own order, which is not the order of the fields in memory.
#include "network_param.h"

namespace {

// Each row ties a field to its JSON key in both directions: network_param_init parses with these
// tables and network_param_save writes with them, so a renamed key no longer matches files already
// stored. The tables are passed without a length, so KINFO_END has to stay last.
const kinfo lan_kinfo[] = {
    KINFO_INT(network_lan_param, enable, "enable"),
    KINFO_STR(network_lan_param, name, "name"),
    KINFO_STR(network_lan_param, ip, "ip"),
    KINFO_STR(network_lan_param, mac, "mac"),
    KINFO_STR(network_lan_param, mask, "mask"),
    KINFO_END,
};

// The mode, ssid and pwd rows carry the station over a restart: handle_record_set hands the loaded
// values down at INIT.
const kinfo wlan_kinfo[] = {
    KINFO_INT(network_wlan_param, enable, "enable"),
    KINFO_INT(network_wlan_param, mode, "mode"),
    KINFO_STR(network_wlan_param, name, "name"),
    KINFO_STR(network_wlan_param, ip, "ip"),
    KINFO_STR(network_wlan_param, mac, "mac"),
    KINFO_STR(network_wlan_param, mask, "mask"),
    KINFO_STR(network_wlan_param, ssid, "ssid"),
    KINFO_STR(network_wlan_param, pwd, "pwd"),
    KINFO_STR(network_wlan_param, apip, "apip"),
    KINFO_STR(network_wlan_param, apssid, "apssid"),
    KINFO_STR(network_wlan_param, appwd, "appwd"),
    KINFO_END,
};

// The sim rows reach into a nested structure, but their keys lie flat beside "enable" and "name",
// with no inner "sim" object.
const kinfo lte_kinfo[] = {
    KINFO_INT(network_lte_param, enable, "enable"),
    KINFO_STR(network_lte_param, name, "name"),
    KINFO_STR(network_lte_param, ip, "ip"),
    KINFO_STR(network_lte_param, mac, "mac"),
    KINFO_STR(network_lte_param, mask, "mask"),
    KINFO_INT(network_lte_param, sim.sim_num, "sim_num"),
    KINFO_INT(network_lte_param, sim.sim_switch, "sim_switch"),
    KINFO_STR(network_lte_param, sim.operator1, "operator1"),
    KINFO_STR(network_lte_param, sim.iccid1, "iccid1"),
    KINFO_STR(network_lte_param, sim.cnum1, "cnum1"),
    KINFO_STR(network_lte_param, sim.operator2, "operator2"),
    KINFO_STR(network_lte_param, sim.iccid2, "iccid2"),
    KINFO_STR(network_lte_param, sim.cnum2, "cnum2"),
    KINFO_STR(network_lte_param, sim.imei, "imei"),
    KINFO_END,
};

}  // namespace

// The root table, giving {"type":..,"net_tools":..,"lan":{..},"wlan":{..},"lte":{..}}. The extern
// declaration in network_param.h makes it visible to the load and save code; a const array is
// otherwise local to its source file.
const kinfo network_param_kinfo[] = {
    KINFO_INT(network_param, type, "type"),
    KINFO_INT(network_param, net_tools, "net_tools"),
    KINFO_OBJ(network_param, lan, "lan", lan_kinfo),
    KINFO_OBJ(network_param, wlan, "wlan", wlan_kinfo),
    KINFO_OBJ(network_param, lte, "lte", lte_kinfo),
    KINFO_END,
};
