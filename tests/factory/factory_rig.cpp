/*
 * Gives a test process its own network and answers SDK commands from records the test can edit.
 * The bus calls a plain function, which finds the records through one static pointer, so a single
 * instance can serve at a time. install() sets that pointer and registers the codes; the
 * destructor undoes both. The network has to be entered before the code under test opens sockets
 * or starts threads.
 */
#include "factory_rig.h"

#include <sched.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "sdk_cmd.h"

namespace factory_test {

namespace {

fake_modules *s_fake = nullptr;

int run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

int fake_impl(int code, void *arg) {
  fake_modules &f = *s_fake;
  switch (code) {
    // A GET fills the caller's record only when its scripted result is 0; on a failure the
    // argument stays untouched.
    case SDK_CMD_SYSTEM_DEVICE_PARAM_GET:
      if (f.device_ret == 0) std::memcpy(arg, &f.device, sizeof f.device);
      return f.device_ret;
    case SDK_CMD_SYSTEM_ABILITY_PARAM_GET:
      if (f.ability_ret == 0) std::memcpy(arg, &f.ability, sizeof f.ability);
      return f.ability_ret;
    case SDK_CMD_CAMERA_ISP_PARAM_GET:
      if (f.isp_ret == 0) std::memcpy(arg, &f.isp, sizeof f.isp);
      return f.isp_ret;
    case SDK_CMD_NETWORK_BASE_INFO_GET:
      if (f.net_ret == 0) std::memcpy(arg, &f.net, sizeof f.net);
      return f.net_ret;
    case SDK_CMD_SYSTEM_UPGRADE_INIT:
      f.upgrade_inits++;
      if (f.upgrade_init_ret == 0) std::strcpy(static_cast<char *>(arg), "/mnt/npc/upgrade.bin");
      return f.upgrade_init_ret;
    case SDK_CMD_SYSTEM_UPGRADE_START:
      f.upgrade_starts++;
      return f.upgrade_start_ret;
    case SDK_CMD_SYSTEM_REBOOT:
      f.reboots++;
      return 0;
    default:
      return -1;
  }
}

// install() and the destructor go by this list, so a new case in fake_impl is reached only when
// its code is added here too.
constexpr int kCodes[] = {SDK_CMD_SYSTEM_DEVICE_PARAM_GET, SDK_CMD_SYSTEM_ABILITY_PARAM_GET,
                          SDK_CMD_CAMERA_ISP_PARAM_GET,    SDK_CMD_NETWORK_BASE_INFO_GET,
                          SDK_CMD_SYSTEM_UPGRADE_INIT,     SDK_CMD_SYSTEM_UPGRADE_START,
                          SDK_CMD_SYSTEM_REBOOT};

}  // namespace

bool port_taken(int type, uint16_t port) {
  // Lines of /proc/net/udp (tcp) after its heading: "sl: local_ip:port remote ...", in hex.
  std::ifstream table(type == SOCK_DGRAM ? "/proc/net/udp" : "/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    unsigned local_port = 0;
    // Skipped fields do not count in sscanf's result, so 1 means the port was read. A local port
    // field of 0BB8 is 3000.
    if (std::sscanf(line.c_str(), " %*u: %*x:%x", &local_port) == 1 && local_port == port) return true;
  }
  return false;
}

bool enter_private_net(const std::vector<std::pair<std::string, std::string>> &interfaces) {
  // unshare moves only the calling thread; threads it starts later inherit the namespace. Loopback
  // is down in a new one.
  if (::unshare(CLONE_NEWNET) != 0 || run("ip link set lo up") != 0) return false;
  for (const auto &[name, addr] : interfaces) {
    // A veth end has a carrier only while its peer is up too, hence the second "p" interface. "brd
    // +" derives the broadcast address from the prefix length.
    if (run("ip link add " + name + " type veth peer name " + name + "p") != 0 ||
        run("ip addr add " + addr + " brd + dev " + name) != 0 || run("ip link set " + name + " up") != 0 ||
        run("ip link set " + name + "p up") != 0)
      return false;
  }
  return true;
}

fake_modules::fake_modules() {
  std::strcpy(device.software, "V1.2.3");
  std::strcpy(device.modle_name, "FAC-CAM-0123456789ABCDEF");
  std::strcpy(device.modle_type, "IPC");
  std::strcpy(device.uid, "VDX0001234 ABCDEF");
  std::strcpy(isp.sensor_name, "sc2335");
  net.type = 0;
  std::strcpy(net.lan_ip, "10.9.0.2");
  std::strcpy(net.lan_mask, "255.255.255.0");
  std::strcpy(net.lan_mac, "0012410000A1");
  std::strcpy(net.wlan_ip, "10.9.1.2");
  std::strcpy(net.wlan_mask, "255.255.255.0");
  std::strcpy(net.wlan_mac, "a0b1c2d3e4f5");
}

fake_modules::~fake_modules() {
  // The codes go first, because fake_impl uses s_fake without a null check.
  for (int code : kCodes) sdk_cmd_unregister(code);
  s_fake = nullptr;
}

void fake_modules::install() {
  s_fake = this;
  for (int code : kCodes) sdk_cmd_register(code, fake_impl, 1);
}

}  // namespace factory_test
