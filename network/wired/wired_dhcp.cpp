// The wired DHCP client: started on "eth0" when the link comes up, ended with
// the address cleared when it goes down, and the check whether the interface
// holds a real address.
#include <cstdlib>
#include <cstring>
#include <string>

#include "device_root.h"
#include "exec_cmd.h"
#include "network_cmd.h"
#include "prog_run.h"
#include "utils_log.h"
#include "wired_handle.h"

namespace {

// The address each DHCP client leaves on an interface without a lease.
constexpr const char *kUdhcpcPlaceholder = "192.168.1.88";
constexpr const char *kDhcpcdPlaceholder = "169.254.146.180";
// Bytes of the ifconfig text looked at.
constexpr size_t kIfconfigMax = 256;

// net_tools through the bus: 1 udhcpc, 0 dhcpcd (also when the query fails).
int net_tools_get() {
  int net_tools = 0;
  const int ret = SDK_Cmd_Impl(SDK_CMD_NETWORK_NET_TOOLS_GET, &net_tools);
  if (ret < 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_NETWORK_NET_TOOLS_GET Error, ERRCODE: %d", ret);
    return 0;
  }
  return net_tools;
}

// The first three lines of text, at most kIfconfigMax bytes.
std::string head3(const std::string &text) {
  size_t end = 0;
  for (int line = 0; line < 3 && end != std::string::npos; ++line) {
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  std::string head = text.substr(0, end == std::string::npos ? text.size() : end);
  return head.substr(0, kIfconfigMax);
}

}  // namespace

void wired_start() {
  exec_cmd("ifconfig eth0 up");
  const char *cmd = net_tools_get() == 1 ? "udhcpc -i eth0 -A 1 -T 1 -R &" : "dhcpcd eth0 &";
  // The client stays in the background; the shell that starts it returns.
  std::system(camd::root_cmd(cmd).c_str());
}

void wired_cleanup() {
  exec_cmd("ifconfig eth0 0.0.0.0");
  exec_cmd("kill -9 `ps | grep eth0| grep -v grep | awk '{print $1}'`");
}

int wire_state_get(const char *name) {
  std::string out;
  // The interface name comes from network.json: it reaches ifconfig as one
  // argument, never through a shell.
  if (name == nullptr || camd::prog_run({"ifconfig", name}, &out) < 0) {
    LOG_E("Fail to popen");
    return -1;
  }
  const std::string head = head3(out);
  if (head.find("inet addr") == std::string::npos) return 0;
  const char *placeholder = net_tools_get() == 1 ? kUdhcpcPlaceholder : kDhcpcdPlaceholder;
  return head.find(placeholder) == std::string::npos ? 1 : 0;
}
