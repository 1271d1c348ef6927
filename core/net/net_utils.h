#pragma once
// Interface queries shared by the networking and factory services. Addresses
// are 32-bit values in network byte order, as the socket layer stores them;
// NET_ADDR_NONE (all ones) means "not available".
#include <cstdint>

inline constexpr uint32_t NET_ADDR_NONE = 0xFFFFFFFFu;
// Bytes of an address text from net_get_ipv6 (IPv6 text and its NUL).
inline constexpr int NET_ADDR_TEXT_LEN = 46;

// The interface's IPv4 address; NET_ADDR_NONE after printing
// "net_get_ip: ioctl SIOCGIFADDR" (or "socket error"). Names are cut to 15
// characters.
uint32_t net_get_ip(const char *ifname);
// Its netmask; NET_ADDR_NONE after "net_get_netmask: ioctl SIOCGIFNETMASK".
uint32_t net_get_netmask(const char *ifname);
// Its broadcast address; NET_ADDR_NONE after "net_get_bcast: ioctl SIOCGIFNETMASK".
uint32_t net_get_bcast(const char *ifname);
// The default gateway from "/proc/net/route": the first route that is up and
// goes through a gateway; 0 when there is none or the file cannot be read.
uint32_t net_get_gateway();
// The interface's address as text in out (NET_ADDR_TEXT_LEN bytes): its IPv4
// address when it has one, otherwise its last IPv6 address that is not
// link-local. Returns the address family of the last entry looked at (2 after
// an IPv4 one), or -1 when the interface list cannot be read or nothing of
// ifname is in it. reserved is not read.
int net_get_ipv6(const char *ifname, char *out, int reserved);
