/*
 * One fixed-size record holds the wired, Wi-Fi and LTE settings by value, so a plain assignment
 * copies everything and no pointer needs an owner. The asserts pin each section's size, so adding
 * or resizing a field stops the build until they are updated.
 */
#pragma once
// network_param: the record behind "/mnt/config/json/network.json".
#include <cstddef>
#include <cstdint>

#include "network_cmd.h"

struct network_lan_param {
  int32_t enable;
  char name[32];
  char ip[32];
  char mac[32];
  char mask[32];
};
static_assert(sizeof(network_lan_param) == 132);

struct network_wlan_param {
  int32_t enable;
  int32_t mode;  // the last uplink mode
  char name[32];
  char ip[32];
  char mac[32];
  char mask[32];
  char ssid[64];
  char pwd[64];
  char apip[32];
  char apssid[64];
  char appwd[64];
};
static_assert(sizeof(network_wlan_param) == 424);
static_assert(offsetof(network_wlan_param, ssid) == 136);
static_assert(offsetof(network_wlan_param, apip) == 264);

struct network_lte_param {
  int32_t enable;
  char name[32];
  char ip[32];
  char mac[32];
  char mask[32];
  network_lte_sim_info sim;
};
static_assert(sizeof(network_lte_param) == 364);
static_assert(offsetof(network_lte_param, sim) == 132);

struct network_param {
  int32_t type;       // E_NETWORK_TYPE_* bits
  int32_t net_tools;  // DHCP client: 1 udhcpc, 0 dhcpcd
  network_lan_param lan;
  network_wlan_param wlan;
  network_lte_param lte;
};
static_assert(sizeof(network_param) == 928);
// The two leading ints (8 bytes) and lan (132) put wlan at 140; its 424 bytes put lte at 564, and
// 364 more make 928.
static_assert(offsetof(network_param, wlan) == 140);
static_assert(offsetof(network_param, lte) == 564);

// The live address texts of a link that is not enabled.
inline constexpr const char *NETWORK_NO_IP = "0.0.0.0";
inline constexpr const char *NETWORK_NO_MAC = "ffffffffffff";
