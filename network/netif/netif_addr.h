#pragma once
// The live address texts of one interface, as every link layer reports them,
// and the link bit of an Ethernet interface.
#include <cstddef>

inline constexpr size_t NETIF_TEXT_LEN = 32;

// The interface's IPv4 address as dotted text in out (NETIF_TEXT_LEN bytes),
// from SIOCGIFADDR on a stream socket. 0, or -1 (out untouched).
int netif_ipaddr_get(const char *name, char *out);
// Its netmask the same way (SIOCGIFNETMASK); -1 after logging "socket error"
// when no socket opens, or -1 when the query fails.
int netif_mask_get(const char *name, char *out);
// Its hardware address as 12 lower-case hex digits ("%02x" six times), from
// SIOCGIFHWADDR on a datagram socket. 0; 2 when no socket opens; 3 when the
// query fails (out untouched).
int netif_macaddr_get(const char *name, char *out);
// The link bit through SIOCETHTOOL / ETHTOOL_GLINK on a stream socket: 1 up,
// 0 down, -1 when the socket or the query fails.
int netif_link_get(const char *name);
