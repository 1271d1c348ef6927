#ifndef HOST_LINUX_PROC_FS_H
#define HOST_LINUX_PROC_FS_H
/* procfs. On the host a proc file is a named pipe under the device root's
 * /proc: every reader that opens it gets the output of one fresh open, read
 * and release of the entry's file operations ("cat /proc/x/y" works). */
#include <linux/fs.h>
#ifdef __cplusplus
extern "C" {
#endif
struct proc_dir_entry;
struct proc_dir_entry *proc_mkdir(const char *name, struct proc_dir_entry *parent);
struct proc_dir_entry *proc_create_data(const char *name, unsigned short mode, struct proc_dir_entry *parent,
                                        const struct file_operations *fops, void *data);
#define proc_create(name, mode, parent, fops) proc_create_data((name), (mode), (parent), (fops), NULL)
void remove_proc_entry(const char *name, struct proc_dir_entry *parent);
void *PDE_DATA(const struct inode *inode);
#ifdef __cplusplus
}
#endif
#endif
