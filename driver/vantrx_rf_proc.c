// SPDX-License-Identifier: GPL-2.0-or-later
/* /proc/vantrx/info: the driver's statistics. */
#include <linux/irqflags.h>
#include <linux/kfifo.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/seq_file.h>
#include <linux/slab.h>

#include "vantrx_isr_log.h"
#include "vantrx_rf.h"

// Publishes the driver's counters and queue fill levels under /proc/vantrx. Probe-time setup
// creates the directory and its entries, handing each the device record, and this record of the
// created entries is kept in data->proc for the removal. Opening "info" passes the device record
// on to the show function, which takes a snapshot with interrupts off and prints from it
// afterwards. Setup failures and the normal exit share one removal function.
struct vantrx_proc {
	struct proc_dir_entry *dir;
	struct proc_dir_entry *info;
	struct proc_dir_entry *isr_log; /* 0.1.5 */
	struct proc_dir_entry *interrupt; /* 0.1.5 */
};

// These fifos count in bytes, so the length is divided by the size of an entry: 12 bytes of 4-byte
// pointers give 3.
static unsigned int entries(struct kfifo *fifo, size_t size)
{
	return kfifo_len(fifo) / (unsigned int)size;
}

// seq_file calls this again with a larger buffer when the text does not fit, so it must only read
// state and not clear any counter.
static int vantrx_proc_info_show(struct seq_file *m, void *v)
{
	struct vantrx_dev *data = (struct vantrx_dev *)m->private;
	struct vantrx_stats s;
	unsigned int big, small, req, tx[VANTRX_CHAN_COUNT],
		rx[VANTRX_CHAN_COUNT], wait_ack;
	unsigned long flags;
	int i;

	// Statistics and queue lengths are taken in one section so that no interrupt on this CPU
	// changes them halfway. The slow formatting stays outside and uses the local copies.
	local_irq_save(flags);
	s = *vantrx_debug;
	big = entries(&data->big_pool, sizeof(u8 *));
	small = entries(&data->small_pool, sizeof(u8 *));
	req = entries(&data->dma_request_kfifo, sizeof(struct vantrx_rx_entry));
	for (i = 0; i < VANTRX_CHAN_COUNT; i++) {
		tx[i] = entries(&data->tx_kfifo[i],
				sizeof(struct vantrx_tx_entry));
		rx[i] = entries(&data->rx_queue[i].fifo,
				sizeof(struct vantrx_rx_entry));
	}
	wait_ack = entries(&data->tx_wait_ack_kfifo,
			   sizeof(struct vantrx_tx_entry));
	local_irq_restore(flags);

	seq_printf(m, "\nVANTRX Info [%s]\n", VANTRX_VERSION);
	seq_puts(m, "----------------------------------\n");
	seq_printf(m, "Interrupts : %llu , r : %llu\n",
		   (unsigned long long)s.interrupts,
		   (unsigned long long)s.received);
	seq_printf(m, "RXDR : %u/s \n", s.rate_received);
	seq_printf(m, "TSLOT : %u/s , ACK|NACK : %u/s|%u/s\n", s.rate_tx_slots,
		   s.rate_acks, s.rate_nacks);
	seq_printf(m, "irq_handle:%llu(%llu)\n",
		   (unsigned long long)s.status_handlings,
		   (unsigned long long)s.interrupt_calls);
	seq_printf(m, "timestamp:%u\n", s.tick_interval_us);
	// Order of the fields: 100 transmits, 90 acks, 8 nacks, 2 nack make-ups and 1 forced make-up,
	// with nothing unmatched or doubled, print as "transmit:100 90/8(2) (1), [0/0][0]".
	seq_printf(m,
		   "transmit:%llu %llu/%llu(%llu) (%llu), [%llu/%llu][%llu]\n",
		   (unsigned long long)s.transmits, (unsigned long long)s.acks,
		   (unsigned long long)s.nacks,
		   (unsigned long long)s.nack_makeups,
		   (unsigned long long)s.forced_makeups,
		   (unsigned long long)s.acks_unmatched,
		   (unsigned long long)s.nacks_unmatched,
		   (unsigned long long)s.ack_nack_both);
	seq_printf(m, "receive:%llu\n", (unsigned long long)s.received);
	seq_printf(m, "DMA:%llu/%llu\n", (unsigned long long)s.dma_transfers,
		   (unsigned long long)s.dma_completions);
	seq_printf(m, "DMA buf:[%u/%u], req:%u\n", big, small, req);
	// Both fifo lines list management, smsg, video, audio; the last bracket here is the queue of
	// packets waiting for an ack.
	seq_printf(m, "T Fifo [%u/%u/%u/%u] [%u]\n", tx[VANTRX_CHAN_MGMT],
		   tx[VANTRX_CHAN_SMSG], tx[VANTRX_CHAN_VIDEO],
		   tx[VANTRX_CHAN_AUDIO], wait_ack);
	seq_printf(m, "R Fifo [%u/%u/%u/%u]\n", rx[VANTRX_CHAN_MGMT],
		   rx[VANTRX_CHAN_SMSG], rx[VANTRX_CHAN_VIDEO],
		   rx[VANTRX_CHAN_AUDIO]);
	// The packet counts are read at print time, not in the snapshot, so they can be newer than the
	// fifo lengths above.
	seq_printf(m, "MGMT count:%d\n", atomic_read(&data->mgmt_count));
#ifndef VANTRX_V015
	/* All three follow the video node's mark. */
	if (data->video_own) {
		seq_printf(m, "VIDEO count:%d\n",
			   atomic_read(&data->video_count));
		seq_printf(m, "AUDIO count:%d\n",
			   atomic_read(&data->audio_count));
		seq_printf(m, "SMSG count:%d\n",
			   atomic_read(&data->smsg_count));
	}
#endif
	seq_printf(m, "SPI err:%u\n", s.ssi_overruns);
#ifdef VANTRX_V015
	seq_printf(m, "CFG3 err [%u/%u]\n", s.config3_zeros,
		   s.config3_err_latch);
#endif
	return 0;
}

static int vantrx_proc_info_open(struct inode *inode, struct file *file)
{
	// PDE_DATA() returns the pointer given to proc_create_data(), and single_open() stores it as
	// m->private for the show function.
	return single_open(file, vantrx_proc_info_show, PDE_DATA(inode));
}

// single_release() has to pair with single_open(), as it also frees the operations that
// single_open() allocated.
const struct file_operations vantrx_proc_info_fops = {
	.owner = THIS_MODULE,
	.llseek = seq_lseek,
	.read = seq_read,
	.open = vantrx_proc_info_open,
	.release = single_release,
};

/* Removes what was created of the entries, the last first. */
static void vantrx_proc_remove(struct vantrx_proc *proc)
{
	// The record comes from kzalloc(), so a NULL pointer means the entry was not created, as after
	// a failure part of the way or in a build without it.
	if (proc->interrupt)
		remove_proc_entry("interrupt", proc->dir);
	if (proc->isr_log)
		remove_proc_entry("isr_log", proc->dir);
	if (proc->info)
		remove_proc_entry("info", proc->dir);
	// The directory goes after its entries, and proc is freed last because proc->dir is needed
	// until here.
	remove_proc_entry("vantrx", NULL);
	kfree(proc);
}

int vantrx_proc_init(struct vantrx_dev *data)
{
	struct vantrx_proc *proc = kzalloc(sizeof(*proc), GFP_KERNEL);

	// Without memory or the directory the driver carries on with no /proc entries and returns 0;
	// only a missing entry inside the directory is an error.
	if (!proc) {
		dev_warn(&data->pdev->dev, "%s() kzalloc() fail\n",
			 "vantrx_proc_init");
		return 0;
	}
	proc->dir = proc_mkdir("vantrx", NULL);
	if (!proc->dir) {
		kfree(proc);
		return 0;
	}
	proc->info = proc_create_data("info", 0444, proc->dir,
				      &vantrx_proc_info_fops, data);
	if (!proc->info) {
		dev_warn(&data->pdev->dev, "Fail to create proc info!\n");
		goto fail;
	}
#ifdef VANTRX_V015
	proc->isr_log = proc_create_data("isr_log", 0444, proc->dir,
					 &vantrx_proc_isr_log_fops, data);
	if (!proc->isr_log) {
		dev_warn(&data->pdev->dev, "Fail to create proc isr_log!\n");
		goto fail;
	}
	proc->interrupt = proc_create_data("interrupt", 0444, proc->dir,
					   &vantrx_proc_interrupt_fops, data);
	if (!proc->interrupt) {
		dev_warn(&data->pdev->dev, "Fail to create proc interrupt!\n");
		goto fail;
	}
#endif
	// Stored only once all entries exist; the failure path frees the record itself and leaves
	// data->proc untouched.
	data->proc = proc;
	return 0;

fail:
	vantrx_proc_remove(proc);
	return -ENOMEM;
}

void vantrx_proc_exit(struct vantrx_dev *data)
{
	// NULL when setup ended without entries. Clearing the pointer below makes a second call do
	// nothing.
	if (!data->proc)
		return;
	vantrx_proc_remove(data->proc);
	data->proc = NULL;
}
