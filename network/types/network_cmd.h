#pragma once
// The network module's commands on the SDK command bus (base 0x200) and the
// records they carry. Every record is owned by the caller for the duration of
// the call; texts are NUL-terminated inside their arrays.
#include <cstddef>
#include <cstdint>

#include "sdk_cmd.h"

inline constexpr int SDK_CMD_NETWORK_RESERVED1 = 0x204;
inline constexpr int SDK_CMD_NETWORK_RESERVED2 = 0x205;
inline constexpr int SDK_CMD_NETWORK_BASE_INFO_GET = 0x206;
inline constexpr int SDK_CMD_NETWORK_LINE_MAC_SET = 0x207;
inline constexpr int SDK_CMD_NETWORK_TYPE_GET = 0x209;
inline constexpr int SDK_CMD_NETWORK_STATE_GET = 0x20A;
inline constexpr int SDK_CMD_NETWORK_MODE_SET = 0x20B;
inline constexpr int SDK_CMD_NETWORK_MODE_GET = 0x20C;
inline constexpr int SDK_CMD_NETWORK_SMARTLINK_CALLBACK_REGISTER = 0x20D;
inline constexpr int SDK_CMD_NETWORK_STATE_CALLBACK_REGISTER = 0x20E;
inline constexpr int SDK_CMD_NETWORK_WIFI_LIST_GET = 0x20F;
inline constexpr int SDK_CMD_NETWORK_STA_WIFIINFO_SET = 0x210;
inline constexpr int SDK_CMD_NETWORK_STA_WIFIINFO_GET = 0x211;
inline constexpr int SDK_CMD_NETWORK_AP_WIFIINFO_SET = 0x212;
inline constexpr int SDK_CMD_NETWORK_AP_WIFIINFO_GET = 0x213;
inline constexpr int SDK_CMD_NETWORK_NET_TOOLS_GET = 0x214;
inline constexpr int SDK_CMD_NETWORK_LTE_INFO_GET = 0x215;
inline constexpr int SDK_CMD_NETWORK_LTE_SIM_SWITCH_SET = 0x216;
inline constexpr int SDK_CMD_NETWORK_LTE_SIM_SWITCH_GET = 0x217;
inline constexpr int SDK_CMD_NETWORK_RESET = 0x219;
inline constexpr int SDK_CMD_NETWORK_WIFI_SIGNAL_GET = 0x21A;
inline constexpr int SDK_CMD_NETWORK_PING_RATE_GET = 0x21B;

// First and last code of the module; 0x208 and 0x218 have no row.
inline constexpr int SDK_CMD_NETWORK_FIRST = SDK_CMD_NETWORK_INIT;
inline constexpr int SDK_CMD_NETWORK_LAST = SDK_CMD_NETWORK_PING_RATE_GET;

// Uplink type bits (network_capset.type, network_param.type).
inline constexpr int32_t E_NETWORK_TYPE_WIRED = 1;
inline constexpr int32_t E_NETWORK_TYPE_WIFI = 2;
inline constexpr int32_t E_NETWORK_TYPE_LTE = 4;

// Link modes, one int shared by every layer; 7 is accepted and has no role.
enum : int32_t {
  E_NETWORK_MODE_NONE = 0,
  E_NETWORK_MODE_WIRED = 1,
  E_NETWORK_MODE_WIFI_AP = 2,
  E_NETWORK_MODE_WIFI_STA = 3,
  E_NETWORK_MODE_IDLE = 4,
  E_NETWORK_MODE_SMARTLINK = 5,
  E_NETWORK_MODE_LTE = 6,
};
// The highest mode value a layer takes without complaint.
inline constexpr int32_t E_NETWORK_MODE_MAX = 7;

// Link states; a 0 read from a link counts as disconnected.
enum : int32_t {
  E_NETWORK_STATE_DISCONNECTED = 1,
  E_NETWORK_STATE_CONNECTING = 2,
  E_NETWORK_STATE_CONNECTED = 3,
};

// Callbacks registered over the bus; the argument of a registration is the
// function pointer itself.
typedef void (*network_state_cb)(int state);
typedef void (*network_mode_cb)(int mode);
// result 0: credentials received; -1: time-out (both texts empty).
typedef void (*network_smartlink_cb)(const char *ssid, const char *psk, int result);

// Text fields of the records.
inline constexpr size_t NETWORK_TEXT_LEN = 32;
inline constexpr size_t NETWORK_SSID_LEN = 64;

// Argument of SDK_CMD_NETWORK_BASE_INFO_GET and _LINE_MAC_SET. type: the link of
// the current mode (0 wired, 2 Wi-Fi, 3 LTE, 1 none).
struct network_base_info {
  int32_t type;
  char lan_ip[32];
  char lan_mac[32];
  char lan_mask[32];
  char wlan_ip[32];
  char wlan_mac[32];
  char wlan_mask[32];
  char lte_ip[32];
  char lte_mac[32];
  char lte_mask[32];
};
static_assert(sizeof(network_base_info) == 292);
static_assert(offsetof(network_base_info, lan_mac) == 36);
static_assert(offsetof(network_base_info, wlan_ip) == 100);
static_assert(offsetof(network_base_info, lte_mask) == 260);

// Station (ssid, pwd) or access point (ip, ssid, pwd) settings.
struct network_wifi_info {
  char ip[32];
  char ssid[64];
  char pwd[64];
};
static_assert(sizeof(network_wifi_info) == 160);

struct network_wifi_list_item {
  int32_t connected;  // 1 when ssid is the configured station ssid
  int32_t quality;    // 0..100
  int32_t encrypt;    // 1 key on, 0 off
  char security[12];  // "WPA2", "WPA/WPA2", "WPA", "WEP" or "NONE"
  char mac[18];       // the access point's address as the scan prints it
  char ssid[66];
};
static_assert(sizeof(network_wifi_list_item) == 108);

inline constexpr int NETWORK_WIFI_LIST_MAX = 30;
struct network_wifi_list {
  int32_t ssid_num;  // 0..30
  network_wifi_list_item items[NETWORK_WIFI_LIST_MAX];
};
static_assert(sizeof(network_wifi_list) == 3244);

struct network_lte_info {
  int32_t sim_state;     // 0 unknown, 1 ready, 2 failed
  int32_t module_state;  // 1 no answer, 2 answering
  int32_t dial_state;    // 0 idle, 1 connected, 2 dialling, 3 hanging up
  int32_t signal;        // dBm
  int32_t rssi;
  int32_t rsrp;
  int32_t sinr;
  int32_t rsrq;
  char cellid[32];
};
static_assert(sizeof(network_lte_info) == 64);

// The SIM block of network.json's lte section, in record order.
struct network_lte_sim_info {
  int32_t sim_num;
  int32_t sim_switch;
  char operator1[32];
  char operator2[32];
  char iccid1[32];
  char cnum1[32];
  char iccid2[32];
  char cnum2[32];
  char imei[32];
};
static_assert(sizeof(network_lte_sim_info) == 232);

// Argument of SDK_CMD_NETWORK_PING_RATE_GET: count and host in, the rest out.
struct network_ping_stat {
  int32_t count;  // echo requests, 1..1000
  char host[32];  // IPv4 text or host name
  int32_t loss;   // percent
  double min;     // round-trip times in milliseconds
  double max;
  double avg;
  double mdev;
};
static_assert(sizeof(network_ping_stat) == 72);
static_assert(offsetof(network_ping_stat, loss) == 36);
static_assert(offsetof(network_ping_stat, min) == 40);
