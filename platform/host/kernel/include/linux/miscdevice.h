#ifndef HOST_LINUX_MISCDEVICE_H
#define HOST_LINUX_MISCDEVICE_H
/* Misc character devices. On the host a registered device appears to user
 * space as "/dev/<name>" through the device-node seam (platform/devnode). */
#include <linux/fs.h>
#ifdef __cplusplus
extern "C" {
#endif
#define MISC_DYNAMIC_MINOR 255
struct device;
struct miscdevice {
  int minor;
  const char *name;
  const struct file_operations *fops;
  struct device *parent;
  struct device *this_device;
  void *host_node; /* host bookkeeping */
};
int misc_register(struct miscdevice *misc);
int misc_deregister(struct miscdevice *misc);
#ifdef __cplusplus
}
#endif
#endif
