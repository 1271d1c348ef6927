#pragma once
// The Wi-Fi work against the operating system, for the Wi-Fi layer's
// workers and threads: the station, access-point and smartlink routines that
// write the configuration files and start wpa_supplicant, hostapd, udhcpd,
// the DHCP client and the smart-config tool; the cleanup that ends them; the
// status checks; the scan list; the signal level. Every routine works on the
// layer's current interface name (wifi_dev_name).
//
// Values from outside (ssid and passphrases from the recorder, the factory
// tool or smart-config, the access-point address and the interface name from
// network.json) reach configuration files only when they hold no double
// quote, backslash or control character, and reach programs only as single
// arguments, never through a shell. A passphrase is never logged.
#include <atomic>
#include <string>

#include "network_cmd.h"

// Paths of the camera's image.
inline constexpr const char *WIFI_WPA_PROG = "/opt/ipnc/wpa_supplicant";
inline constexpr const char *WIFI_WPA_CONF = "/opt/ipnc/wpa_supplicant.conf";
inline constexpr const char *WIFI_HOSTAPD_PROG = "/sbin/hostapd";
inline constexpr const char *WIFI_HOSTAPD_CONF = "/mnt/config/wifi/hostapd.conf";
inline constexpr const char *WIFI_UDHCPD_CONF = "/etc/udhcpd.conf";
inline constexpr const char *WIFI_SMART_PROG = "/mnt/config/wifi/rtw_simple_config";
inline constexpr const char *WIFI_SMART_RESULT = "/mnt/config/wifi/wpa.conf";
inline constexpr const char *WIFI_DRIVER_KO = "/opt/ipnc/wifi_ko/rtl8188fu.ko";
inline constexpr const char *WIFI_SCAN_FILE = "/tmp/APINFOSearch.txt";
inline constexpr const char *WIFI_IWCONFIG_PROG = "/sbin/iwconfig";

inline constexpr int WIFI_SMART_WAIT_S = 120;

// A worker's stop flag: 1 asks the routine to end.
using wifi_stop_flag = std::atomic<int>;

// The layer's interface name ("wlan0" unless network.json names another).
std::string wifi_dev_name();

// --- Mode routines: 0 success, -1 failure ---

// Station: configuration for ssid (psk, or the open template when empty),
// wpa_supplicant, then the DHCP client.
int wifi_mode_client(const char *ssid, const char *psk, const wifi_stop_flag *stop);
// Access point: hostapd and udhcpd configurations, hostapd, then udhcpd.
int wifi_mode_ap(const char *apssid, const char *appwd, const char *apip, const wifi_stop_flag *stop);
// Smartlink: the smart-config tool, then up to 120 s for its result; the slots
// (count of them) are called with (ssid, psk, 0), or ("", "", -1) on time-out.
int wifi_mode_sarmtlink(const network_smartlink_cb *slots, int count, const wifi_stop_flag *stop);

// --- Helpers ---

// Ends udhcpd, the Wi-Fi interface's DHCP client, hostapd and every process
// naming the interface. The net_tools query's result: negative only when
// that query failed.
int wifi_killall_proc();
// "ifconfig <if> 0.0.0.0".
int wifi_disconnect();
// Ends a smart-config run and returns the interface to managed mode.
int wifi_smart_cleanup();
// 0 when a process of that name runs (the DHCP clients: one naming the
// interface), -1 when none does or ps cannot run ("Fail to popen").
int wifi_check_proc_status(const char *name);
// The status thread's link check through the wireless queries: 1 connected
// to ssid (or, in master mode, up with an address), 0 not, -1 error.
int wifi_status_get_func(const char *ssid);
// The check at start-up through iwconfig and ifconfig: type 2 access point,
// type 3 station. 1 connected, 0 not, -1 error.
int Wifi_status_get(int type, const char *ssid);
// ssid and psk (each size bytes) of the running supplicant configuration
// (lines 5 and 6). 0, or -1 for empty arguments.
int wifi_wpa_conf_parse(char *ssid, char *psk, int size);
// ssid and psk (each size bytes) of the smart-config result. 0, or -1.
int wifi_get_Smart_Info(char *ssid, char *psk, int size);
// The signal in dBm from iwconfig's "Signal level=N/100". 0, or -1.
int wifi_signal_get(int *dbm);
// The scan list: at most 30 entries, three or more sorted by quality (highest
// first, ties in scan order). 0, or -1.
int wifi_list_get(network_wifi_list *out);
// One cell of scan text into item: 0, or the negative code of the check that
// failed.
int list_wifi_info_get(const char *text, int length, network_wifi_list_item *item);

// --- Configuration texts ---

// A value that may go into a configuration file: no double quote, backslash
// or control character.
bool wifi_value_ok(const char *value);
// Station credentials the station routine accepts: an ssid of 1 to 64
// characters, and both values fit for the configuration file.
bool wifi_sta_info_ok(const char *ssid, const char *psk);
// A dotted-decimal IPv4 address.
bool wifi_ipv4_ok(const char *addr);
// The supplicant configuration for ssid and psk (open template for "").
std::string wifi_wpa_conf_text(const char *ssid, const char *psk);
// The access point's configuration (open template when pwd is "").
std::string wifi_hostapd_conf_text(const char *ifname, const char *ssid, const char *pwd);
// The DHCP server's configuration for the access point at apip; "" when apip
// holds no dot.
std::string wifi_udhcpd_conf_text(const char *ifname, const char *apip);
// Writes text to a camera path: 0, or -1 when the file does not open.
int wifi_file_write(const char *camera_path, const std::string &text);
// Whether a camera path exists.
bool wifi_file_exists(const char *camera_path);
