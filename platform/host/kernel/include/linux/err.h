#ifndef HOST_LINUX_ERR_H
#define HOST_LINUX_ERR_H
#include <linux/kernel.h>
#endif
