// The three mode routines that the Wi-Fi layer's workers run once each:
// station, access point and smartlink.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "device_root.h"
#include "exec_cmd.h"
#include "netif_dhcp.h"
#include "prog_run.h"
#include "sdk_gpio.h"
#include "utils_log.h"
#include "wifi_utils.h"

namespace {

using namespace std::chrono_literals;

// A null flag means the caller never asks for a stop, and a value other than 1 counts as "go on".
bool stopped(const wifi_stop_flag *stop) { return stop != nullptr && stop->load() == 1; }

// Starts a program until it shows in the process list or the worker is told
// to stop; each failed check waits a second and logs "<name> not run".
template <typename Start>
void start_until_running(const char *name, const wifi_stop_flag *stop, Start start) {
  // The stop flag is read only after a failed check, so even a worker told to stop beforehand
  // makes one start attempt and waits one second. The return does not say which way the loop
  // ended, so a mode routine that was stopped here goes on to its next step and can still return
  // 0.
  for (;;) {
    start();
    std::this_thread::sleep_for(1s);
    if (wifi_check_proc_status(name) == 0) return;
    LOG_E("%s not run", name);
    if (stopped(stop)) return;
  }
}

void gpio_set(int value) {
  sdk_gpio_state st{E_SDK_GPIO_WIFI_POWER, value};
  SDK_Cmd_Impl(SDK_CMD_CAMERA_GPIO_STATE_SET, &st);
}

}  // namespace

// The Wi-Fi programs are ended and the module power-cycled before anything is checked, so a return
// of -1 leaves the interface without the programs that served it before.
int wifi_mode_client(const char *ssid, const char *psk, const wifi_stop_flag *stop) {
  const std::string ifname = wifi_dev_name();
  // Power-cycle the Wi-Fi module.
  gpio_set(0);
  // Keeps the power off for half a second between the two writes, so the module really restarts.
  std::this_thread::sleep_for(500ms);
  gpio_set(1);
  wifi_killall_proc();
  camd::prog_run({"ifconfig", ifname, "down"});
  camd::prog_run({"ifconfig", ifname, "up"});
  if (!wifi_file_exists(WIFI_WPA_PROG)) {
    LOG_E("wpa_supplicant is not exist");
    return -1;
  }
  if (!wifi_file_exists(WIFI_WPA_CONF)) {
    LOG_E("wpa_supplicant.conf is not exist");
    return -1;
  }
  // Checked before the write below, because both values are placed in the supplicant's
  // configuration and a refused pair must leave the existing file as it was.
  if (!wifi_sta_info_ok(ssid, psk)) {
    LOG_E("SSID is ERROR");
    return -1;
  }
  wifi_file_write(WIFI_WPA_CONF, wifi_wpa_conf_text(ssid, psk));
  // Drops addresses left from an earlier network, so that the interface starts the DHCP exchange
  // with none.
  camd::prog_run({"ipaddr", "flush", "dev", ifname});
  // With -B the supplicant moves to the background once it is set up, so the call returns and the
  // process check can follow.
  start_until_running("wpa_supplicant", stop, [&] {
    camd::prog_run({WIFI_WPA_PROG, "-B", "-i" + ifname, "-c", camd::root_path(WIFI_WPA_CONF)});
  });
  const int net_tools = netif_net_tools_get();
  // For the DHCP clients wifi_check_proc_status also wants the interface name in the listing. Both
  // command lines therefore carry ifname, and a client serving a wired interface does not end this
  // loop.
  start_until_running(netif_dhcp_client(net_tools), stop, [&] {
    if (net_tools == 1) {
      camd::prog_start({"udhcpc", "-i", ifname, "-A", "1", "-T", "1", "-R"});
    } else {
      camd::prog_start({"dhcpcd", ifname});
    }
  });
  return 0;
}

// Unlike the station routine, this one checks files and values before it ends anything, so a
// refused call leaves the running programs alone.
int wifi_mode_ap(const char *apssid, const char *appwd, const char *apip, const wifi_stop_flag *stop) {
  const std::string ifname = wifi_dev_name();
  if (!wifi_file_exists(WIFI_HOSTAPD_PROG)) {
    LOG_E("hostapd is not exist");
    return -1;
  }
  if (!wifi_file_exists(WIFI_HOSTAPD_CONF)) {
    LOG_E("hostapd.conf is not exist");
    return -1;
  }
  // The interface name is checked with the credentials because it is written into both
  // configuration files too. The null tests come first, so wifi_value_ok sees only real strings
  // here.
  if (apssid == nullptr || appwd == nullptr || !wifi_value_ok(apssid) || !wifi_value_ok(appwd) ||
      !wifi_value_ok(ifname.c_str()) || !wifi_ipv4_ok(apip)) {
    LOG_E("SSID is ERROR");
    return -1;
  }
  // A negative result reports the failed net_tools query, not a failed kill: the programs have
  // been through the kill steps by then.
  if (wifi_killall_proc() < 0) {
    LOG_E("wifi_killall_proc fail");
    return -1;
  }
  camd::prog_run({"ifconfig", ifname, "up"});
  camd::prog_run({"ifconfig", ifname, apip});
  LOG_I("apip:%s apssid:%s", apip, apssid);
  if (wifi_file_write(WIFI_HOSTAPD_CONF, wifi_hostapd_conf_text(ifname.c_str(), apssid, appwd)) != 0) {
    LOG_E("fopen %s fail", WIFI_HOSTAPD_CONF);
    return -1;
  }
  const std::string udhcpd = wifi_udhcpd_conf_text(ifname.c_str(), apip);
  if (udhcpd.empty()) {
    LOG_E("strrchr %s fail", apip);
    return -1;
  }
  if (wifi_file_write(WIFI_UDHCPD_CONF, udhcpd) != 0) {
    LOG_E("fopen %s fail", WIFI_UDHCPD_CONF);
    return -1;
  }
  start_until_running("hostapd", stop,
                      [] { camd::prog_run({WIFI_HOSTAPD_PROG, camd::root_path(WIFI_HOSTAPD_CONF), "-B"}); });
  // The trailing & needs a shell. The command is a fixed text, so no configured value passes
  // through that shell.
  start_until_running("udhcpd", stop, [] { exec_cmd("udhcpd /etc/udhcpd.conf &"); });
  return 0;
}

int wifi_mode_sarmtlink(const network_smartlink_cb *slots, int count, const wifi_stop_flag *) {
  const std::string ifname = wifi_dev_name();
  if (!wifi_file_exists(WIFI_SMART_PROG)) {
    LOG_E("rtw_simple_config is not exist");
    return -1;
  }
  if (wifi_killall_proc() < 0) {
    LOG_E("wifi_killall_proc fail");
    return -1;
  }
  // The wait below takes the mere existence of this file as success. A result left from an earlier
  // run would be reported at once with old credentials, so it has to go before the tool starts.
  exec_cmd("rm /mnt/config/wifi/wpa.conf -f");
  if (!wifi_file_exists(WIFI_DRIVER_KO)) {
    LOG_E("rtl8188fu.ko is not exist");
    return -1;
  }
  // The driver is loaded only when lsmod does not list it, and the interface is brought up here
  // only after a successful load.
  if (exec_cmd_chstr_exist("lsmod |grep rtl8188fu", "rtl8188fu") != 0) {
    if (camd::prog_run({"insmod", camd::root_path(WIFI_DRIVER_KO), "ifname=" + ifname}) == 0)
      camd::prog_run({"ifconfig", ifname, "up"});
  }
  camd::prog_start({WIFI_SMART_PROG, "-i" + ifname, "-c", camd::root_path(WIFI_SMART_RESULT), "-n", "RTKSC_SAMPLE",
                    "-d", "-t1000"});
  // The wait does not look at the stop flag: stopping the worker waits for it.
  for (int n = 1; n <= WIFI_SMART_WAIT_S; ++n) {
    // Looked at before each sleep, so a result that is already there costs no further second.
    if (wifi_file_exists(WIFI_SMART_RESULT)) {
      // Zeroed because wifi_get_Smart_Info leaves a buffer untouched when its line is missing; the
      // slots then get an empty string. Both arrays have the same length, so one size serves for
      // both.
      char ssid[NETWORK_SSID_LEN] = {};
      char psk[NETWORK_SSID_LEN] = {};
      wifi_get_Smart_Info(ssid, psk, sizeof ssid);
      std::printf("wps ssid:%s\n", ssid);
      for (int i = 0; i < count; ++i)
        if (slots[i] != nullptr) slots[i](ssid, psk, 0);
      return 0;
    }
    std::printf("smart count:%d\n", n);
    std::this_thread::sleep_for(1s);
  }
  // The same three steps as wifi_smart_cleanup: end the tool, remove its result, put the interface
  // back into managed mode.
  exec_cmd("killall rtw_simple_config");
  exec_cmd("rm /mnt/config/wifi/wpa.conf -f");
  camd::prog_run({"iwconfig", ifname, "mode", "managed"});
  LOG_W("rtl8188 smartlink timeout!\n");
  for (int i = 0; i < count; ++i)
    if (slots[i] != nullptr) slots[i]("", "", -1);
  return -1;
}
