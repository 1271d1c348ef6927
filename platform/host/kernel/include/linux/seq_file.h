/*
 * Declares the state and calls through which a show callback produces text for a file's readers.
 */
#ifndef HOST_LINUX_SEQ_FILE_H
#define HOST_LINUX_SEQ_FILE_H
#include <linux/fs.h>
#ifdef __cplusplus
extern "C" {
#endif
struct seq_file {
  char *buf;
  size_t size;
  size_t from;
  size_t count;
  loff_t index;
  loff_t read_pos;
#ifdef __cplusplus
  void *private_; /* "private" to C; a keyword in the host's C++ */
#else
  /* Has the same type and position as private_, so C and C++ code agree on the structure's layout. */
  void *private;
#endif
  int (*host_show)(struct seq_file *m, void *v);
};
int seq_printf(struct seq_file *m, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int seq_puts(struct seq_file *m, const char *s);
int seq_putc(struct seq_file *m, char c);
int single_open(struct file *file, int (*show)(struct seq_file *, void *), void *data);
int single_release(struct inode *inode, struct file *file);
ssize_t seq_read(struct file *file, char __user *buf, size_t size, loff_t *ppos);
loff_t seq_lseek(struct file *file, loff_t offset, int whence);
#ifdef __cplusplus
}
#endif
#endif
