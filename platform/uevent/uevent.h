#pragma once
// Kernel object events (hot-plug) as product code receives them: a datagram
// descriptor on which each message is one event, the kernel's header line
// ("add@/devices/.../block/mmcblk0") followed by NUL-separated KEY=VALUE
// fields.
//
// On the camera it is the kernel's uevent netlink socket. On the host it is a
// Unix datagram socket in the device root, into which tests and the card slot
// (platform/host/tfcard) write events (platform/host/uevent/uevent_host.h);
// the machine's own netlink socket is never opened there.

// A descriptor with a receive buffer of rcvbuf bytes, or -1 with errno set.
int uevent_open(int rcvbuf);
