#ifndef HOST_LINUX_UACCESS_H
#define HOST_LINUX_UACCESS_H
/* User memory. A user address is valid on the host only when the device-node
 * seam registered it for the ioctl in progress on this thread: the ioctl's
 * argument record (size from the code) and the buffers that product code
 * named with devnode_user_addr(). Everything else faults. */
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
#define VERIFY_READ 0
#define VERIFY_WRITE 1
int host_access_ok(const void __user *addr, unsigned long size);
#define access_ok(type, addr, size) host_access_ok((const void __user *)(addr), (size))
/* Return the number of bytes NOT copied. */
unsigned long copy_from_user(void *to, const void __user *from, unsigned long n);
unsigned long copy_to_user(void __user *to, const void *from, unsigned long n);
#ifdef __cplusplus
}
#endif
#endif
