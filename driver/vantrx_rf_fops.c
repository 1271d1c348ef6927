// SPDX-License-Identifier: GPL-2.0-or-later
/* The four device nodes: open, release, poll and mmap. */
#include <linux/dma-mapping.h>
#include <linux/fs.h>
#include <linux/irqflags.h>
#include <linux/module.h>
#include <linux/poll.h>

#include "vantrx_request.h"
#include "vantrx_rf.h"

// Connects the device nodes to the driver. An open stores the platform device in the file's
// private data, and the later calls get the device record back from it through vantrx_file_dev().
// The main node counts its opens and calls vantrx_reset_rf() around the first and last of them. A
// channel node instead marks its channel as owned, which makes vantrx_main_ioctl() answer that
// channel's packet codes with -ENOTTY. Packets themselves move through ioctls, with poll telling
// when to receive. With VANTRX_V015 defined, only the main node is built.
struct vantrx_dev *vantrx_file_dev(struct file *filp)
{
	return (struct vantrx_dev *)platform_get_drvdata(
		(struct platform_device *)filp->private_data);
}

// Mode 3 is none of O_RDONLY (0), O_WRONLY (1) and O_RDWR (2); Linux gives such a descriptor
// ioctls but no read or write. Here it opens and closes the main node without a reset.
static bool access_mode_3(struct file *filp)
{
	return (filp->f_flags & O_ACCMODE) == 3;
}

static int vantrx_open(struct inode *inode, struct file *filp)
{
	struct vantrx_dev *data = vantrx_data;
	unsigned long flags;
	int before;

	filp->private_data = data->pdev;
	local_irq_save(flags);
	// The old value decides on the reset, so it is taken in the same interrupt-free section as the
	// increment. Mode 3 opens count too: after one of them, an O_RDWR open sees 1 and does not
	// reset.
	before = data->open_main++;
	local_irq_restore(flags);
	if (before == 0 && !access_mode_3(filp))
		vantrx_reset_rf(data);
	return 0;
}

static int vantrx_close(struct inode *inode, struct file *filp)
{
	struct vantrx_dev *data = vantrx_file_dev(filp);
	unsigned long flags;
	bool last = false;

	local_irq_save(flags);
	// The count stops at 0, and last is set only by the release that takes it from 1 to 0. Release
	// runs once per open file, not per close() of a duplicated descriptor.
	if (data->open_main > 0) {
		data->open_main--;
		last = data->open_main == 0;
	}
	local_irq_restore(flags);
	if (last && !access_mode_3(filp))
		vantrx_reset_rf(data);
	filp->private_data = NULL;
	return 0;
}

static unsigned int vantrx_poll(struct file *filp, poll_table *wait)
{
	struct vantrx_dev *data = vantrx_file_dev(filp);
	unsigned int mask = POLLOUT;

	// Registering on the queue comes before reading the count; the other way round, a packet
	// arriving in between could be missed and the poller left asleep.
	poll_wait(filp, &data->inq, wait);
	if (atomic_read(&data->mgmt_count) > 0)
		mask |= POLLIN | POLLRDNORM;
	return mask;
}

static long vantrx_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	return vantrx_main_ioctl(vantrx_file_dev(filp), cmd, arg);
}

static int vantrx_mmap(struct file *filp, struct vm_area_struct *vma)
{
	struct vantrx_dev *data = vantrx_file_dev(filp);

	// The area is shared with DMA, so the process gets it uncached. The protection must be set
	// before the pages are mapped.
	vma->vm_page_prot = pgprot_noncached(vma->vm_page_prot);
	return dma_common_mmap(&data->pdev->dev, vma, data->dma_area,
			       data->dma_handle, VANTRX_DMA_AREA_SIZE);
}

#ifndef VANTRX_V015
/* The per-channel parts of a channel node. */
static int *chan_open_count(struct vantrx_dev *data, int chan)
{
	// Whatever is not video or audio falls to smsg, here and in the next three helpers. The
	// callers pass only the three channels instantiated below, so the management channel must not
	// be added without a case of its own.
	return chan == VANTRX_CHAN_VIDEO ? &data->open_video :
	       chan == VANTRX_CHAN_AUDIO ? &data->open_audio :
					   &data->open_smsg;
}
static u8 *chan_own_mark(struct vantrx_dev *data, int chan)
{
	return chan == VANTRX_CHAN_VIDEO ? &data->video_own :
	       chan == VANTRX_CHAN_AUDIO ? &data->audio_own :
					   &data->smsg_own;
}
static wait_queue_head_t *chan_inq(struct vantrx_dev *data, int chan)
{
	return chan == VANTRX_CHAN_VIDEO ? &data->video_inq :
	       chan == VANTRX_CHAN_AUDIO ? &data->audio_inq :
					   &data->smsg_inq;
}
static atomic_t *chan_count(struct vantrx_dev *data, int chan)
{
	return chan == VANTRX_CHAN_VIDEO ? &data->video_count :
	       chan == VANTRX_CHAN_AUDIO ? &data->audio_count :
					   &data->smsg_count;
}

static int chan_open(struct file *filp, int chan)
{
	struct vantrx_dev *data = vantrx_data;
	unsigned long flags;

	filp->private_data = data->pdev;
	// Count and mark change together, so an interrupt on this CPU cannot see one without the
	// other. Every open sets the mark, a mode 3 open included.
	local_irq_save(flags);
	(*chan_open_count(data, chan))++;
	*chan_own_mark(data, chan) = 1;
	local_irq_restore(flags);
	return 0;
}

static int chan_close(struct file *filp, int chan)
{
	struct vantrx_dev *data = vantrx_file_dev(filp);
	unsigned long flags;
	int *count = chan_open_count(data, chan);

	local_irq_save(flags);
	if (*count > 0) {
		(*count)--;
		// With two opens, the first release leaves 1 and the mark stays; the second reaches 0 and
		// hands the channel back to the main node. If that last file has mode 3, the mark stays
		// set.
		if (*count == 0 && !access_mode_3(filp))
			*chan_own_mark(data, chan) = 0;
	}
	local_irq_restore(flags);
	filp->private_data = NULL;
	return 0;
}

static unsigned int chan_poll(struct file *filp, poll_table *wait, int chan)
{
	struct vantrx_dev *data = vantrx_file_dev(filp);
	unsigned int mask = POLLOUT;

	poll_wait(filp, chan_inq(data, chan), wait);
	if (atomic_read(chan_count(data, chan)) > 0)
		mask |= POLLIN | POLLRDNORM;
	return mask;
}

#define VANTRX_CHAN_FOPS(prefix, chan)                                     \
	static int vantrx_##prefix##_open(struct inode *inode,             \
					  struct file *filp)               \
	{                                                                  \
		return chan_open(filp, chan);                              \
	}                                                                  \
	static int vantrx_##prefix##_close(struct inode *inode,            \
					   struct file *filp)              \
	{                                                                  \
		return chan_close(filp, chan);                             \
	}                                                                  \
	static unsigned int vantrx_##prefix##_poll(struct file *filp,      \
						   poll_table *wait)       \
	{                                                                  \
		return chan_poll(filp, wait, chan);                        \
	}                                                                  \
	static long vantrx_##prefix##_ioctl(                               \
		struct file *filp, unsigned int cmd, unsigned long arg)    \
	{                                                                  \
		return vantrx_chan_ioctl(vantrx_file_dev(filp), chan, cmd, \
					 arg);                             \
	}                                                                  \
	const struct file_operations vantrx_##prefix##_fops = {            \
		.owner = THIS_MODULE,                                      \
		.poll = vantrx_##prefix##_poll,                            \
		.unlocked_ioctl = vantrx_##prefix##_ioctl,                 \
		.open = vantrx_##prefix##_open,                            \
		.release = vantrx_##prefix##_close,                        \
	}

VANTRX_CHAN_FOPS(video, VANTRX_CHAN_VIDEO);
VANTRX_CHAN_FOPS(audio, VANTRX_CHAN_AUDIO);
VANTRX_CHAN_FOPS(smsg, VANTRX_CHAN_SMSG);

#endif

const struct file_operations vantrx_fops = {
	.owner = THIS_MODULE,
	.poll = vantrx_poll,
	.unlocked_ioctl = vantrx_ioctl,
	.mmap = vantrx_mmap,
	.open = vantrx_open,
	.release = vantrx_close,
};
