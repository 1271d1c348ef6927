/*
 * Reads the net_tools number over the command bus and maps it to texts; any value but 1 selects
 * dhcpcd and its address.
 */
#include "netif_dhcp.h"

#include "network_cmd.h"
#include "utils_log.h"

int netif_net_tools_get(int *ret) {
  int32_t net_tools = 0;
  const int rc = SDK_Cmd_Impl(SDK_CMD_NETWORK_NET_TOOLS_GET, &net_tools);
  // A positive rc counts as success, reported as 0.
  if (ret != nullptr) *ret = rc < 0 ? rc : 0;
  if (rc < 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_NETWORK_NET_TOOLS_GET Error, ERRCODE: %d", rc);
    return 0;
  }
  return net_tools;
}

const char *netif_dhcp_placeholder(int net_tools) { return net_tools == 1 ? "192.168.1.88" : "169.254.146.180"; }

const char *netif_dhcp_client(int net_tools) { return net_tools == 1 ? "udhcpc" : "dhcpcd"; }
