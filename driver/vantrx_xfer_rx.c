// SPDX-License-Identifier: GPL-2.0-or-later
/* Transfer engine, receiving side: the receive ioctl core, the DMA completion
 * and the DMA-done work that delivers received packets.
 */
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/string.h>
#include <linux/uaccess.h>
#include <linux/workqueue.h>

#include "vantrx_isr_log.h"
#include "vantrx_ssp.h"
#include "vantrx_xfer.h"
#include "vantrx_xfer_priv.h"

atomic_t *vantrx_rx_count(struct vantrx_dev *data, u32 chan)
{
	switch (chan) {
	case VANTRX_CHAN_SMSG:
		return &data->smsg_count;
	case VANTRX_CHAN_VIDEO:
		return &data->video_count;
	case VANTRX_CHAN_AUDIO:
		return &data->audio_count;
	default:
		return &data->mgmt_count;
	}
}

wait_queue_head_t *vantrx_rx_waitq(struct vantrx_dev *data, u32 chan)
{
	switch (chan) {
	case VANTRX_CHAN_SMSG:
		return &data->smsg_inq;
	case VANTRX_CHAN_VIDEO:
		return &data->video_inq;
	case VANTRX_CHAN_AUDIO:
		return &data->audio_inq;
	default:
		return &data->inq;
	}
}

bool vantrx_rx_counted(struct vantrx_dev *data, u32 chan)
{
	switch (chan) {
	case VANTRX_CHAN_SMSG:
		return data->smsg_own != 0;
	case VANTRX_CHAN_VIDEO:
		return data->video_own != 0;
	case VANTRX_CHAN_AUDIO:
		return data->audio_own != 0;
	default:
		return true;
	}
}

/* Puts a packet that could not be handed over back at the head of its queue,
 * so that the next receive gets it: false, and nothing put, when the queue
 * has no room for it any more.
 */
static bool vantrx_rx_unget(struct vantrx_rx_queue *queue,
			    const struct vantrx_rx_entry *entry)
{
	struct vantrx_rx_entry other;
	unsigned long flags;
	unsigned int i, n;
	bool put;

	local_irq_save(flags);
	n = vantrx_entries(&queue->fifo, sizeof(other));
	put = vantrx_kfifo_put(&queue->fifo, entry, sizeof(*entry));
	for (i = 0; put && i < n; i++) {
		if (kfifo_out(&queue->fifo, &other, sizeof(other)) !=
		    sizeof(other))
			break;
		vantrx_kfifo_put(&queue->fifo, &other, sizeof(other));
	}
	local_irq_restore(flags);
	return put;
}

int vantrx_get_receive_rx(struct vantrx_dev *data, int chan,
			  struct vantrx_rx_desc *desc)
{
	struct vantrx_rx_queue *queue = &data->rx_queue[chan];
	struct vantrx_rx_entry entry;
	void __user *user = (void __user *)(uintptr_t)desc->buf_addr;
	unsigned long flags;
	unsigned int n;
	int ret;

	if (desc->timeout_ms == 0)
		ret = down_interruptible(&queue->sem);
	else
		ret = vantrx_down_timed(&queue->sem, desc->timeout_ms);
	if (ret != 0) {
		desc->timed_out = 1;
		return ret == -ETIME ? -ETIME : -ERESTARTSYS;
	}

	local_irq_save(flags);
	n = kfifo_out(&queue->fifo, &entry, sizeof(entry));
	local_irq_restore(flags);
	if (n != sizeof(entry))
		return -1;

	/* entry.len never exceeds the slot: longer heads were flushed on
	 * arrival. A buffer that cannot take the packet leaves it queued.
	 */
	if (!access_ok(VERIFY_WRITE, user, entry.len) ||
	    copy_to_user(user, entry.buf, entry.len) != 0) {
		if (vantrx_rx_unget(queue, &entry)) {
			up(&queue->sem);
		} else {
			vantrx_pool_put(entry.pool, entry.pool_sem, entry.buf);
			if (vantrx_rx_counted(data, (u32)chan))
				atomic_dec(vantrx_rx_count(data, (u32)chan));
		}
		return -1;
	}
	if (queue->overrun) {
		queue->overrun = 0;
		desc->overrun = 1;
	}
	desc->length = entry.len;
	vantrx_pool_put(entry.pool, entry.pool_sem, entry.buf);
	if (vantrx_rx_counted(data, (u32)chan))
		atomic_dec(vantrx_rx_count(data, (u32)chan));
	return 0;
}

void vanfam_spi_dma_callback_rx(void *param)
{
	struct vantrx_dev *data = param;

	/* While remove tears the device down the workqueue may already be
	 * gone; remove waits for dma_busy to clear before it frees anything
	 * this touches, so clearing it is the last access.
	 */
	if (data->dma_in_flight && vantrx_dev_ready(data)) {
		queue_work(data->workqueue, &data->dma_done_work);
		vantrx_debug->dma_completions++;
	}
	vantrx_spi_dma_frame_end(data);
	data->dma_busy = 0;
}

/* Hands a received packet to its channel's queue (or drops it). */
static void vantrx_deliver(struct vantrx_dev *data,
			   struct vantrx_rx_entry *entry)
{
	struct vantrx_rx_queue *queue;
	unsigned long flags;
	unsigned int left;
	bool queued;
	u32 chan = entry->chan < VANTRX_CHAN_COUNT ? entry->chan :
						     VANTRX_CHAN_MGMT;

	queue = &data->rx_queue[chan];
	/* One free receive slot is always kept. */
	local_irq_save(flags);
	left = entry->pool != NULL ? kfifo_len(entry->pool) : 0;
	local_irq_restore(flags);
	if (left == 0) {
		queue->overrun = 1;
		vantrx_pool_put(entry->pool, entry->pool_sem, entry->buf);
		return;
	}

#ifdef VANTRX_V015
	/* Any management packet lets transmits go again. */
	if (chan == VANTRX_CHAN_MGMT)
		data->tx_stop = 0;
#endif
	if (chan == VANTRX_CHAN_MGMT && entry->header_type == 0) {
		/* A beacon: transmits may go again; beacons closer than 50 ms
		 * are dropped. Measured on the monotonic clock, so a wall-clock
		 * step cannot hold them.
		 */
		s64 now = vantrx_mono_us();

		data->tx_stop = 0;
		if (data->last_beacon_us != 0 &&
		    now - data->last_beacon_us < VANTRX_BEACON_FILTER_US) {
			vantrx_pool_put(entry->pool, entry->pool_sem,
					entry->buf);
			return;
		}
		data->last_beacon_us = now;
	}

	local_irq_save(flags);
	queued = vantrx_kfifo_put(&queue->fifo, entry, sizeof(*entry));
	local_irq_restore(flags);
	if (!queued) {
		queue->overrun = 1;
		vantrx_pool_put(entry->pool, entry->pool_sem, entry->buf);
		return;
	}
	if (chan == VANTRX_CHAN_MGMT) {
		atomic_inc(&data->mgmt_count);
		wake_up_interruptible(&data->inq);
		up(&queue->sem);
	} else {
		up(&queue->sem);
		if (vantrx_rx_counted(data, chan)) {
			atomic_inc(vantrx_rx_count(data, chan));
			wake_up_interruptible(vantrx_rx_waitq(data, chan));
		}
	}
	vantrx_debug->last_delivery[chan] = ktime_get();
}

void vantrx_dma_done_work(struct work_struct *work)
{
	struct vantrx_dev *data =
		container_of(work, struct vantrx_dev, dma_done_work);
	struct vantrx_rx_entry entry;
	unsigned long flags;

	vantrx_isr_log(data, data->irq_deferred ? 'd' : 'D');
	if (kfifo_out(&data->dma_request_kfifo, &entry, sizeof(entry)) ==
	    sizeof(entry)) {
		if (entry.kind == 1)
			vantrx_pool_put(entry.pool, entry.pool_sem, entry.buf);
		else
			vantrx_deliver(data, &entry);
	}

	vantrx_isr_log(data, data->irq_deferred ? 'e' : 'E');
	/* Replay what waited for the transfer: the interrupt first, the request
	 * next.
	 */
	local_irq_save(flags);
	data->dma_in_flight = 0;
	if (data->irq_deferred) {
		data->irq_deferred = 0;
		queue_work(data->workqueue, &data->isr_work);
	}
	if (data->request_deferred) {
		data->request_deferred = 0;
		queue_work(data->workqueue, &data->request_work);
	}
	local_irq_restore(flags);
}
