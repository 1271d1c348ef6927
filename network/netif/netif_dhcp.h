#pragma once
// The DHCP client a link layer runs, as network.json's net_tools names it,
// and the address each client leaves on an interface without a lease.

// net_tools through SDK_CMD_NETWORK_NET_TOOLS_GET: 1 udhcpc, 0 dhcpcd. A
// failed query is logged ("SDK_Cmd_Impl: SDK_CMD_NETWORK_NET_TOOLS_GET Error,
// ERRCODE: %d"), counts as dhcpcd, and its result is handed back in *ret
// (when not NULL; 0 on success).
int netif_net_tools_get(int *ret = nullptr);
// "192.168.1.88" with udhcpc (net_tools 1), "169.254.146.180" with dhcpcd.
const char *netif_dhcp_placeholder(int net_tools);
// "udhcpc" or "dhcpcd".
const char *netif_dhcp_client(int net_tools);
