#pragma once
// Kernel object events (hot-plug) as product code receives them: a datagram
// descriptor on which each message is one event, the kernel's header line
// ("add@/devices/.../block/mmcblk0") followed by NUL-separated KEY=VALUE
// fields.
//
// On the camera (CAMD_CAMERA defined) it is the kernel's uevent netlink socket,
// joined to group 1 and bound to the process id. On the host it is a Unix
// datagram socket bound at kUeventSocket under the device root, into which
// tests and the card slot (platform/host/tfcard) write events; the machine's
// own netlink socket is never opened.
#ifdef CAMD_CAMERA
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

// A descriptor with a receive buffer of rcvbuf bytes, or -1 with errno set.
static inline int uevent_open(int rcvbuf) {
  int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return -1;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  struct sockaddr_nl addr = {};
  addr.nl_family = AF_NETLINK;
  addr.nl_pid = (unsigned)getpid();
  addr.nl_groups = 1;
  if (bind(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
#else
#include <stddef.h>

// The host's event socket, a camera path mapped into the device root.
#define UEVENT_HOST_SOCKET "/var/run/uevent.sock"

// A descriptor with a receive buffer of rcvbuf bytes, or -1 with errno set. A
// socket file left by an earlier opener is replaced.
int uevent_open(int rcvbuf);
// Sends one event (len bytes) to the socket of the current device root. 0, or
// -1 with errno set (ENOENT / ECONNREFUSED: nobody listens).
int uevent_send(const char *event, size_t len);
#endif
