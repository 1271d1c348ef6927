/* SPDX-License-Identifier: GPL-2.0-or-later */
/* The core of the vantrx driver: its device nodes and /proc entry. */
#ifndef VANTRX_RF_H
#define VANTRX_RF_H

#include <linux/fs.h>

#include "vantrx_dev.h"

extern const struct file_operations vantrx_fops;
#ifndef VANTRX_V015
extern const struct file_operations vantrx_video_fops;
extern const struct file_operations vantrx_audio_fops;
extern const struct file_operations vantrx_smsg_fops;
#endif
extern const struct file_operations vantrx_proc_info_fops;

/* The device record of an open file (through the platform device stored in its
 * private data).
 */
struct vantrx_dev *vantrx_file_dev(struct file *filp);

/* ioctls of the main node and of the node of a channel (VANTRX_CHAN_*). */
long vantrx_main_ioctl(struct vantrx_dev *data, unsigned int cmd,
		       unsigned long arg);
#ifndef VANTRX_V015
long vantrx_chan_ioctl(struct vantrx_dev *data, int chan, unsigned int cmd,
		       unsigned long arg);
#endif

/* /proc/vantrx: 0, or the error that fails the probe ("info" missing). */
int vantrx_proc_init(struct vantrx_dev *data);
void vantrx_proc_exit(struct vantrx_dev *data);

#endif
