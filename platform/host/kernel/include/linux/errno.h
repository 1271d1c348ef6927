#ifndef HOST_LINUX_ERRNO_H
#define HOST_LINUX_ERRNO_H
/* The error numbers of user space plus the kernel's own, which never reach a
 * caller: a system call that ends with -ERESTARTSYS because of a signal
 * returns -EINTR to user space (or is restarted), -ENOIOCTLCMD becomes
 * -ENOTTY. */
#include <asm-generic/errno.h>

#define ERESTARTSYS 512
#define ERESTARTNOINTR 513
#define ERESTARTNOHAND 514
#define ENOIOCTLCMD 515
#endif
