#pragma once
// Host side of the hot-plug event seam: the event source is a Unix datagram
// socket bound at UEVENT_HOST_SOCKET under the device root. uevent_open()
// replaces a socket file left by an earlier opener.
#include <stddef.h>

#include "uevent.h"

// The host's event socket, a camera path mapped into the device root.
#define UEVENT_HOST_SOCKET "/var/run/uevent.sock"

// Sends one event (len bytes) to the socket of the current device root. 0, or
// -1 with errno set (ENOENT / ECONNREFUSED: nobody listens).
int uevent_send(const char *event, size_t len);
