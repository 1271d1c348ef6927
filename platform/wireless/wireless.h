#pragma once
// The wireless-extension queries that product code makes on a network
// interface: SIOCGIWESSID (the network the interface belongs to) and
// SIOCGIWMODE (managed, master, ...), asked on an open socket.
//
// The platform chosen when the build is configured implements it. On the
// camera (platform/camera/wireless) it is the plain ioctl to the Wi-Fi chip's
// driver. On the host (platform/host/wireless) no radio exists: the answer
// comes from the modelled Wi-Fi air in the device root, the same model that
// the Wi-Fi stand-in programs act on (docs/host-platform.md, "Wi-Fi").
#include <net/if.h>
// <net/if.h> first: the kernel's header then leaves the C library's
// interface records alone.
#include <linux/wireless.h>

#ifdef __cplusplus
extern "C" {
#endif
// As ioctl(2) with SIOCGIWESSID or SIOCGIWMODE on socket fd: 0, or -1 with
// errno set (ENODEV for a missing interface, EOPNOTSUPP for other requests on
// the host).
int wireless_ioctl(int fd, unsigned long request, struct iwreq *req);
#ifdef __cplusplus
}
#endif
