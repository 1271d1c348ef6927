// The device-node calls on the camera: the plain system calls.
#include "devnode.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

// The ioctl records carry user addresses as 32-bit words: the camera's
// pointers are 32 bits wide.
static_assert(sizeof(void *) == sizeof(uint32_t), "the camera platform is 32-bit");

extern "C" {

int devnode_open(const char *path, int flags) { return open(path, flags); }
int devnode_close(int fd) { return close(fd); }
int devnode_ioctl(int fd, unsigned long request, void *arg) { return ioctl(fd, request, arg); }
ssize_t devnode_read(int fd, void *buf, size_t n) { return read(fd, buf, n); }
ssize_t devnode_write(int fd, const void *buf, size_t n) { return write(fd, buf, n); }
int devnode_poll(struct pollfd *fds, nfds_t n, int timeout_ms) { return poll(fds, n, timeout_ms); }
void *devnode_mmap(void *addr, size_t len, int prot, int flags, int fd, off_t off) {
  return mmap(addr, len, prot, flags, fd, off);
}
int devnode_munmap(void *addr, size_t len) { return munmap(addr, len); }
uint32_t devnode_user_addr(const void *buf, size_t) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buf)); }

}  // extern "C"
