// Ending the Wi-Fi programs and asking whether one runs.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "device_root.h"
#include "exec_cmd.h"
#include "netif_dhcp.h"
#include "prog_run.h"
#include "utils_log.h"
#include "wifi_utils.h"

namespace {

// Bytes of a process listing looked at.
constexpr size_t kPsMax = 256;
constexpr useconds_t kKillPauseUs = 100 * 1000;
// Rounds of a kill loop before it gives up on a program that will not end
// (it would otherwise hold the Wi-Fi layer for good).
constexpr int kKillRounds = 100;

struct PsLine {
  pid_t pid;
  std::string text;
};

// The process list, one entry a line (header skipped); false when ps cannot run.
bool ps_lines(std::vector<PsLine> *lines) {
  std::string out;
  if (camd::prog_run({"ps"}, &out) < 0) return false;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    char *end = nullptr;
    const long pid = std::strtol(line.c_str(), &end, 10);
    if (end == line.c_str() || pid <= 0) continue;
    lines->push_back({static_cast<pid_t>(pid), line});
  }
  return true;
}

// A blank-separated word of text is word, or "-i" followed by it.
bool names_interface(const std::string &text, const std::string &ifname) {
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    if (w == ifname || w == "-i" + ifname) return true;
  }
  return false;
}

// The DHCP client of the Wi-Fi interface, ended by pid: clients of the wired
// and LTE interfaces keep running.
void kill_dhcp_client(const char *client, const std::string &ifname) {
  std::vector<PsLine> lines;
  if (!ps_lines(&lines)) return;
  for (const PsLine &l : lines) {
    if (l.text.find(client) != std::string::npos && l.text.find("grep") == std::string::npos &&
        names_interface(l.text, ifname)) {
      kill(l.pid, SIGKILL);
    }
  }
}

// Every process whose line names the interface (the supplicant, the DHCP
// client, the smart-config tool): "kill -9 `ps | grep <if> | grep -v grep |
// awk '{print $1}'`" without handing the name to a shell.
void kill_naming(const std::string &ifname) {
  std::vector<PsLine> lines;
  if (!ps_lines(&lines)) return;
  for (const PsLine &l : lines) {
    if (l.pid != getpid() && l.text.find(ifname) != std::string::npos && l.text.find("grep") == std::string::npos)
      kill(l.pid, SIGKILL);
  }
}

// While a program runs: pause, kill it and killall it.
void end_program(const char *name) {
  for (int round = 0; round < kKillRounds && wifi_check_proc_status(name) == 0; ++round) {
    usleep(kKillPauseUs);
    const std::string kill_cmd = std::string("kill -9 `ps | grep ") + name + " | grep -v grep | awk '{print $1}'`";
    exec_cmd(kill_cmd.c_str());
    exec_cmd((std::string("killall ") + name).c_str());
  }
}

}  // namespace

int wifi_check_proc_status(const char *name) {
  if (name == nullptr) return -1;
  const std::string cmd = std::string("ps| grep -v grep |grep ") + name;
  FILE *f = popen(camd::root_cmd(cmd).c_str(), "r");
  if (f == nullptr) {
    LOG_E("Fail to popen");
    return -1;
  }
  char buf[kPsMax + 1] = {};
  const size_t n = std::fread(buf, 1, kPsMax, f);
  // The rest is read so that the writer ends.
  char rest[512];
  while (std::fread(rest, 1, sizeof rest, f) > 0) {
  }
  pclose(f);
  const std::string out(buf, n);
  if (out.find(name) == std::string::npos) return -1;
  const std::string n_str = name;
  if (n_str == "udhcpc" || n_str == "dhcpcd") return out.find(wifi_dev_name()) != std::string::npos ? 0 : -1;
  return 0;
}

int wifi_killall_proc() {
  const std::string ifname = wifi_dev_name();
  int ret = 0;
  const char *client = netif_dhcp_client(netif_net_tools_get(&ret));
  end_program("udhcpd");
  for (int round = 0; round < kKillRounds && wifi_check_proc_status(client) == 0; ++round) {
    usleep(kKillPauseUs);
    kill_dhcp_client(client, ifname);
  }
  end_program("hostapd");
  kill_naming(ifname);
  return ret;
}

int wifi_disconnect() { return camd::prog_run({"ifconfig", wifi_dev_name(), "0.0.0.0"}) < 0 ? -1 : 0; }

int wifi_smart_cleanup() {
  exec_cmd("killall rtw_simple_config");
  exec_cmd("rm /mnt/config/wifi/wpa.conf -f");
  camd::prog_run({"iwconfig", wifi_dev_name(), "mode", "managed"});
  LOG_W("rtl8188 smartlink close!");
  return 0;
}
