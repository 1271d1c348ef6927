#pragma once
// Character devices as product code sees them. Code that opens a device node
// ("/dev/vantrx_spi", "/dev/watchdog", "/dev/motor", ...) and talks to it with
// ioctl, read, write, poll or mmap goes through these calls.
//
// The platform chosen when the build is configured implements them. On the
// camera (platform/camera/devnode) they are the plain system calls. On the
// host (platform/host/devnode) a device model registered for the path
// (devnode_host.h) answers in the same process; paths without a model are
// opened under the device root. Every descriptor handed out is a real file
// descriptor, so select() and poll() work on it unchanged: a model's
// descriptor is readable exactly while the model reports POLLIN, and always
// writable.
//
// Records whose fields carry user addresses as 32-bit words (the vantrx ioctl
// records) take devnode_user_addr(buffer, length) for such a field. On the
// camera that is the pointer itself; on the host it is a token that the model
// side translates back while the next ioctl of the same thread runs.
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif
// As open(2): a camera path; returns a descriptor or -1 with errno set.
int devnode_open(const char *path, int flags);
int devnode_close(int fd);
// As ioctl(2): -1 with errno set to the model's negative result.
int devnode_ioctl(int fd, unsigned long request, void *arg);
ssize_t devnode_read(int fd, void *buf, size_t n);
ssize_t devnode_write(int fd, const void *buf, size_t n);
int devnode_poll(struct pollfd *fds, nfds_t n, int timeout_ms);
// A model's mmap hands out its own memory (MAP_FAILED when it has none to give);
// devnode_munmap of such memory only forgets it.
void *devnode_mmap(void *addr, size_t len, int prot, int flags, int fd, off_t off);
int devnode_munmap(void *addr, size_t len);
// The 32-bit user address of buf (length bytes) for an ioctl record field.
// Host: valid for the next devnode_ioctl of the calling thread only. 0 for NULL.
uint32_t devnode_user_addr(const void *buf, size_t length);
#ifdef __cplusplus
}
#endif
