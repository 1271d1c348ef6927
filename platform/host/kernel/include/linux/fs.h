/*
 * Declares the types through which a driver serves file calls: file_operations holds its entry
 * points, and each of them receives the struct file, whose private_data can carry the driver's
 * state from open to the later calls.
 */
#ifndef HOST_LINUX_FS_H
#define HOST_LINUX_FS_H
#include <linux/kernel.h>
#include <fcntl.h>
#include <sys/types.h>
#ifdef __cplusplus
extern "C" {
#endif
struct module;
struct poll_table_struct;
struct vm_area_struct;
struct seq_file;

struct inode {
  void *i_private; /* the proc entry's data (PDE_DATA) */
  unsigned int i_rdev;
};
struct file {
  unsigned int f_flags;
  unsigned int f_mode;
  loff_t f_pos;
  void *private_data;
  const struct file_operations *f_op;
};
struct file_operations {
  struct module *owner;
  loff_t (*llseek)(struct file *, loff_t, int);
  ssize_t (*read)(struct file *, char __user *, size_t, loff_t *);
  ssize_t (*write)(struct file *, const char __user *, size_t, loff_t *);
  unsigned int (*poll)(struct file *, struct poll_table_struct *);
  /* The last argument is a plain number or a user-space address cast to one, depending on the
     command. */
  long (*unlocked_ioctl)(struct file *, unsigned int, unsigned long);
  int (*mmap)(struct file *, struct vm_area_struct *);
  int (*open)(struct inode *, struct file *);
  int (*release)(struct inode *, struct file *);
};
#ifdef __cplusplus
}
#endif
#endif
