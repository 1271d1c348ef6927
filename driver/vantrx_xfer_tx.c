// SPDX-License-Identifier: GPL-2.0-or-later
/* Transfer engine, sending side: the transmit ioctl core, the ack records, the
 * transmit request of a slot and the NACK make-up.
 */
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/sched.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "vantrx_isr_log.h"
#include "vantrx_ssp.h"
#include "vantrx_xfer.h"
#include "vantrx_xfer_priv.h"

void vantrx_complete_tx(struct vantrx_dev *data,
			const struct vantrx_tx_entry *entry, int acked)
{
	struct vantrx_ack_rec *rec;

	if (entry->chan >= VANTRX_CHAN_COUNT)
		return;
	rec = &data->ack[entry->chan];
	down(&rec->lock);
	rec->ack_history = (rec->ack_history << 1) | (acked ? 1u : 0u);
	rec->done_history = (rec->done_history << 1) | 1u;
	rec->count++;
	up(&rec->lock);
	if (entry->need_ack)
		up(&rec->wait);
}

bool vantrx_wait_ack_put(struct vantrx_dev *data,
			 const struct vantrx_tx_entry *entry)
{
	unsigned long flags;
	bool put;

	local_irq_save(flags);
	put = vantrx_kfifo_put(&data->tx_wait_ack_kfifo, entry, sizeof(*entry));
	local_irq_restore(flags);
	return put;
}

bool vantrx_wait_ack_take(struct vantrx_dev *data,
			  struct vantrx_tx_entry *entry)
{
	unsigned long flags;
	unsigned int n;

	local_irq_save(flags);
	n = kfifo_out(&data->tx_wait_ack_kfifo, entry, sizeof(*entry));
	local_irq_restore(flags);
	return n == sizeof(*entry);
}

unsigned int vantrx_wait_ack_count(struct vantrx_dev *data)
{
	unsigned long flags;
	unsigned int n;

	local_irq_save(flags);
	n = vantrx_entries(&data->tx_wait_ack_kfifo,
			   sizeof(struct vantrx_tx_entry));
	local_irq_restore(flags);
	return n;
}

/* Finds a sender's packet (the oldest entry with its buffer) in a queue of
 * transmit entries and takes it out (remove) or leaves it in place with no
 * sender waiting for its completion. The queue keeps its order. False when
 * the packet is not there. Interrupts off.
 */
static bool vantrx_tx_disown(struct kfifo *queue, const u8 *buf, bool remove)
{
	struct vantrx_tx_entry entry;
	unsigned int i, n = vantrx_entries(queue, sizeof(entry));
	bool found = false;

	for (i = 0; i < n; i++) {
		if (kfifo_out(queue, &entry, sizeof(entry)) != sizeof(entry))
			break;
		if (!found && entry.buf == buf && (remove || entry.need_ack)) {
			found = true;
			if (remove)
				continue;
			entry.need_ack = 0;
		}
		vantrx_kfifo_put(queue, &entry, sizeof(entry));
	}
	return found;
}

/* A sender leaves the wait for its packet to be taken: the packet is taken
 * back when it is still queued (0), else the sender waits for the transmit
 * path, which has it in hand, to say so (1).
 */
static int vantrx_tx_withdraw(struct vantrx_dev *data, int chan,
			      struct vantrx_tx_entry *entry)
{
	unsigned long flags;
	bool found;

	local_irq_save(flags);
	found = vantrx_tx_disown(&data->tx_kfifo[chan], entry->buf, true);
	local_irq_restore(flags);
	if (found) {
		vantrx_pool_put(entry->pool, entry->pool_sem, entry->buf);
		return 0;
	}
	down(&data->taken_sem[chan]);
	return 1;
}

/* A sender gives up waiting for its packet's ACK: the completion will not
 * wake anybody, or, when the packet completes right now, its wake-up is
 * taken so that it cannot end a later sender's wait early.
 */
static void vantrx_ack_disown(struct vantrx_dev *data, int chan,
			      const struct vantrx_tx_entry *entry)
{
	unsigned long flags;
	bool found;

	local_irq_save(flags);
	found = vantrx_tx_disown(&data->tx_wait_ack_kfifo, entry->buf, false);
	local_irq_restore(flags);
	if (!found)
		down(&data->ack[chan].wait);
}

void vantrx_make_up_nack(struct vantrx_dev *data)
{
	struct vantrx_tx_entry entry;

	if (vantrx_wait_ack_take(data, &entry))
		vantrx_complete_tx(data, &entry, 0);
	vantrx_isr_log_count(data, 'n', vantrx_wait_ack_count(data));
	vantrx_debug->nacks++;
	vantrx_debug->nack_makeups++;
}

void vantrx_get_ack_list(struct vantrx_dev *data, int chan,
			 struct vantrx_ack_list *list)
{
	struct vantrx_ack_rec *rec = &data->ack[chan];

	down(&rec->lock);
	list->count = rec->count;
	list->reserved = 0;
	list->ack_history = rec->ack_history;
	rec->count = 0;
	rec->ack_history = 0;
	rec->done_history = 0;
	up(&rec->lock);
}

/* Copies one part of the packet from user space; false when it cannot. */
static bool vantrx_copy_part(u8 *to, u32 user_addr, u32 len)
{
	if (len == 0)
		return true;
	return copy_from_user(to, (const void __user *)(uintptr_t)user_addr,
			      len) == 0;
}

int vantrx_set_transmit_tx(struct vantrx_dev *data, int chan,
			   struct vantrx_tx_desc *desc)
{
	struct vantrx_tx_entry entry;
	struct vantrx_ack_rec *rec = &data->ack[chan];
	unsigned long flags;
	bool queued;
	u64 first_len, need;
	u32 slot_size;
	u8 *slot;
	int ret;

	if (data->tx_stop) {
		ret = vantrx_down_timed(&data->sender_sleep,
					desc->timeout_ms ? desc->timeout_ms :
							   VANTRX_STEP_MS);
		desc->timed_out = 1;
		return ret == -ERESTARTSYS ? ret : -ETIME;
	}
	while (data->tx_hold) {
		if (signal_pending(current)) {
			desc->timed_out = 1;
			return -EINTR;
		}
		down_timeout(&data->sender_sleep,
			     msecs_to_jiffies(VANTRX_STEP_MS));
	}

	memset(&entry, 0, sizeof(entry));
	entry.timeout_ms = desc->timeout_ms;
	entry.chan = (u32)chan;
	entry.need_ack = (u8)desc->need_ack;
	entry.header = (u8)desc->header_byte;

	{
		struct kfifo *rx_pool;
		struct semaphore *rx_sem;

		vantrx_current_pools(data, &entry.pool, &entry.pool_sem,
				     &rx_pool, &rx_sem);
	}

	/* Header, first part and payload, and the transfer, must fit the slot.
	 */
	slot_size = vantrx_slot_size(data, entry.pool);
	first_len = desc->first_len;
	need = VANTRX_TX_DATA_OFFSET + first_len + desc->payload_len;
	if (need > slot_size ||
	    (u64)desc->air_len + VANTRX_TX_EXTRA > slot_size) {
		desc->timed_out = 1;
		return -EMSGSIZE;
	}

	if (desc->timeout_ms == 0)
		ret = down_trylock(entry.pool_sem) ? -ETIME : 0;
	else
		ret = vantrx_down_timed(entry.pool_sem, desc->timeout_ms);
	if (ret != 0) {
		desc->timed_out = 1;
		return ret;
	}
	/* From here a send that cannot go is refused: timed_out 1. */
	desc->timed_out = 1;
	slot = vantrx_pool_take(entry.pool);
	if (slot == NULL) {
		up(entry.pool_sem);
		return -1;
	}

	slot[0] = VANTRX_CMD_TX_FIFO;
	if (!vantrx_copy_part(slot + 1, desc->header_addr,
			      VANTRX_TX_HEADER_LEN) ||
	    (desc->first_addr != 0 && desc->first_len != 0 &&
	     !vantrx_copy_part(slot + VANTRX_TX_DATA_OFFSET, desc->first_addr,
			       desc->first_len)) ||
	    !vantrx_copy_part(slot + VANTRX_TX_DATA_OFFSET + first_len,
			      desc->payload_addr, desc->payload_len)) {
		vantrx_pool_put(entry.pool, entry.pool_sem, slot);
		return -1;
	}
	entry.len = desc->air_len + VANTRX_TX_EXTRA;
	entry.buf = slot;

	local_irq_save(flags);
	queued = vantrx_kfifo_put(&data->tx_kfifo[chan], &entry, sizeof(entry));
	local_irq_restore(flags);
	if (!queued) {
		vantrx_pool_put(entry.pool, entry.pool_sem, slot);
		return -1;
	}
	desc->timed_out = 0;

	/* Until the transmit path has taken the packet (or a reset drained it);
	 * a signal takes a packet that is still queued back.
	 */
	if (down_interruptible(&data->taken_sem[chan]) &&
	    vantrx_tx_withdraw(data, chan, &entry) == 0) {
		desc->timed_out = 1;
		return -EINTR;
	}

	if (entry.need_ack) {
		if (desc->timeout_ms != 0)
			ret = vantrx_down_timed(&rec->wait, desc->timeout_ms);
		else
			ret = down_interruptible(&rec->wait);
		desc->ack_wait = 0;
		if (ret != 0) {
			vantrx_ack_disown(data, chan, &entry);
			desc->timed_out = 1;
			return ret;
		}
		return 0;
	}
	down(&rec->lock);
	desc->ack_history = rec->ack_history;
	desc->done_history = rec->done_history;
	up(&rec->lock);
	return 0;
}

/* Takes the next packet to send: management, audio, video, short message. */
static bool vantrx_next_tx(struct vantrx_dev *data,
			   struct vantrx_tx_entry *entry)
{
	static const int order[VANTRX_CHAN_COUNT] = { VANTRX_CHAN_MGMT,
						      VANTRX_CHAN_AUDIO,
						      VANTRX_CHAN_VIDEO,
						      VANTRX_CHAN_SMSG };
	unsigned long flags;
	unsigned int n = 0;
	int i;

	local_irq_save(flags);
	for (i = 0; i < VANTRX_CHAN_COUNT && n != sizeof(*entry); i++)
		n = kfifo_out(&data->tx_kfifo[order[i]], entry, sizeof(*entry));
	local_irq_restore(flags);
	return n == sizeof(*entry);
}

void vantrx_tx_request_proc(struct vantrx_dev *data)
{
	struct vantrx_tx_entry entry;
	struct vantrx_rx_entry req;
	unsigned int waiting;

	if (!vantrx_next_tx(data, &entry))
		return;

	memset(&req, 0, sizeof(req));
	req.kind = 1;
	req.chan = entry.chan;
	req.len = entry.len;
	req.buf = entry.buf;
	req.pool = entry.pool;
	req.pool_sem = entry.pool_sem;
	req.need_ack = entry.need_ack;

	vantrx_spi_prepare(data);
	vantrx_spi_cs_low(data);
	data->dma_in_flight = 1;
	if (vantrx_spi_read_write_dma(data, entry.buf, NULL, entry.len,
				      vanfam_spi_dma_callback_rx) != 0) {
		/* Nothing went out: the packet fails at once. */
		data->dma_in_flight = 0;
		vantrx_spi_frame_end(data);
		vantrx_pool_put(entry.pool, entry.pool_sem, entry.buf);
		vantrx_complete_tx(data, &entry, 0);
		up(&data->taken_sem[entry.chan]);
		return;
	}
	req.start_us = vantrx_wall_us();
	vantrx_kfifo_put(&data->dma_request_kfifo, &req, sizeof(req));
	vantrx_debug->dma_transfers++;

	if (!vantrx_wait_ack_put(data, &entry)) {
		/* No room to wait for a report: the oldest gives way. */
		vantrx_make_up_nack(data);
		vantrx_wait_ack_put(data, &entry);
	}
	vantrx_debug->transmits++;
	up(&data->taken_sem[entry.chan]);

	waiting = vantrx_wait_ack_count(data);
	if (waiting >= 3 &&
	    (data->lmac_status & (VANTRX_ST_ACK | VANTRX_ST_NACK)) == 0) {
		vantrx_isr_log_count(data, 'T', waiting);
		vantrx_make_up_nack(data);
		vantrx_debug->forced_makeups += waiting - 2;
	}
}
