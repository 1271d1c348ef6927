// SPDX-License-Identifier: GPL-2.0-or-later
/* Transfer engine, interrupt chain: the GPIO and SSI interrupt handlers, the
 * interrupt work that reads and clears the chip's status, and the status
 * handling (beacon, receive by DMA, transmit slot, ACK and NACK reports).
 */
#include <linux/kernel.h>
#include <linux/string.h>
#include <linux/timer.h>
#include <linux/workqueue.h>

#include "vantrx_gpio.h"
#include "vantrx_isr_log.h"
#include "vantrx_ssp.h"
#include "vantrx_xfer.h"
#include "vantrx_xfer_priv.h"

/* The interrupt work's status reads since the last GPIO interrupt (0.1.5). */
static void vantrx_status_marks(struct vantrx_dev *data, u8 value)
{
#ifdef VANTRX_V015
	data->status_read = value;
	data->time_status_read = value;
	data->config3_read = value;
#endif
}

irqreturn_t vantrx_isr(int irq, void *dev_id)
{
	struct vantrx_dev *data = dev_id;

	vantrx_isr_log(data, 'i');
	if (!vantrx_dev_ready(data))
		return IRQ_NONE;
	vantrx_status_marks(data, 0);
	if (vantrx_gpio_get_value(data->pdata->irq_gpio) != 0) {
		vantrx_debug->interrupt_calls++;
		return IRQ_NONE;
	}
	if (!data->chip_in_reset) {
		if (data->dma_in_flight)
			data->irq_deferred = 1;
		else
			queue_work(data->workqueue, &data->isr_work);
	}
	vantrx_debug->interrupts++;
	vantrx_debug->interrupt_calls++;
	return IRQ_HANDLED;
}

irqreturn_t vantrx_spi_isr(int irq, void *dev_id)
{
	struct vantrx_dev *data = dev_id;

	if (!vantrx_dev_ready(data))
		return IRQ_NONE;
	if (vantrx_spi_check_overrun(data)) {
		vantrx_debug->ssi_overruns++;
		vantrx_spi_clear_errors(data);
	}
	return IRQ_HANDLED;
}

/* One 2-byte frame in a prepared controller; returns the second byte read. */
static u8 vantrx_frame2(struct vantrx_dev *data, u8 b0, u8 b1)
{
	u8 tx[2] = { b0, b1 };
	u8 rx[2] = { 0, 0 };

	vantrx_spi_cs_low(data);
	vantrx_spi_read_write(data, tx, rx, 2);
	vantrx_spi_cs_high(data);
	return rx[1];
}

void vantrx_flush_rx_fifo(struct vantrx_dev *data)
{
	u8 ctl;

	vantrx_spi_prepare(data);
	ctl = vantrx_frame2(data, VANTRX_CMD_FIFO_CTL_READ, 0xFF);
	vantrx_frame2(data, VANTRX_CMD_FIFO_CTL_WRITE,
		      ctl | data->mode_rx_flush);
	vantrx_frame2(data, VANTRX_CMD_FIFO_CTL_WRITE,
		      ctl & (u8)~data->mode_rx_flush);
	vantrx_spi_disable(data);
	vantrx_spi_clear_errors(data);
	vantrx_isr_log(data, 'c');
	vantrx_dbgconf_log(data, 'c');
}

/* True while the device is set up (interrupts off for the look). */
static bool vantrx_ready(struct vantrx_dev *data)
{
	unsigned long flags;
	bool ready;

	local_irq_save(flags);
	ready = vantrx_dev_ready(data);
	local_irq_restore(flags);
	return ready;
}

void vantrx_isr_work(struct work_struct *work)
{
	struct vantrx_dev *data =
		container_of(work, struct vantrx_dev, isr_work);
	u8 status, time_status, config3;

	/* Remove has begun: the chip is left alone from here on. */
	if (!vantrx_ready(data))
		return;
	if (data->dma_in_flight) {
		data->irq_deferred = 1;
		return;
	}
	data->irq_deferred = 0;
	vantrx_spi_prepare(data);
	status = vantrx_frame2(data, VANTRX_CMD_STATUS_READ, 0xFF);
	time_status = vantrx_frame2(data, VANTRX_CMD_TIME_STATUS_READ, 0xFF);
	config3 = vantrx_frame2(data, VANTRX_CMD_CONFIG3_READ, 0xFF);
	/* Clear only the bits just read, as for LMAC_STATUS: a beacon that
	 * comes in between stays set for the next handling instead of being
	 * lost.
	 */
	vantrx_frame2(data, VANTRX_CMD_TIME_STATUS_WRITE, time_status);
	vantrx_frame2(data, VANTRX_CMD_STATUS_WRITE, status);
	vantrx_spi_disable(data);
	vantrx_spi_clear_errors(data);

	data->lmac_status = status;
	data->lmac_time_status = time_status;
	data->lmac_config3 = config3;
	vantrx_status_marks(data, 1);
	vantrx_irq_handle(data);

	/* Again while the line stays low, unless remove has begun: remove
	 * drains the workqueue, which would never end.
	 */
	if (vantrx_gpio_get_value(data->pdata->irq_gpio) == 0 &&
	    vantrx_ready(data))
		queue_work(data->workqueue, &data->isr_work);
}

/* Channel of a received header type. */
static u32 vantrx_route(struct vantrx_dev *data, u8 type)
{
	switch (type) {
	case 0:
	case 5:
	case 6:
		return VANTRX_CHAN_MGMT;
	case 13:
	case 14:
		return VANTRX_CHAN_SMSG;
	case 9:
	case 10:
		return VANTRX_CHAN_VIDEO;
	case 11:
	case 12:
		return VANTRX_CHAN_AUDIO;
	default:
		dev_warn(&data->pdev->dev, "%s unknow headerType %d\n",
			 "vantrx_read_fifo", type);
		return VANTRX_CHAN_MGMT;
	}
}

/* Counts a slot taken from a pool out of the pool's semaphore: false when the
 * count was short, as it may be while a slot is on its way back (it catches
 * up then).
 */
static bool vantrx_pool_count_out(struct semaphore *sem)
{
	return down_trylock(sem) == 0;
}

/* A packet in the chip's RX FIFO: its head by programmed I/O, its body by DMA
 * into a receive slot, both in one chip-select frame.
 */
static void vantrx_receive(struct vantrx_dev *data)
{
	struct vantrx_rx_entry entry;
	struct kfifo *tx_pool, *pool;
	struct semaphore *tx_sem, *sem;
	u8 cmd[1 + VANTRX_RX_HEAD_LEN] = { VANTRX_CMD_RX_FIFO, 0, 0, 0, 0 };
	u8 head[1 + VANTRX_RX_HEAD_LEN];
	u32 len;
	u8 *slot;

	vantrx_current_pools(data, &tx_pool, &tx_sem, &pool, &sem);
	slot = vantrx_pool_take(pool);
	if (slot == NULL) {
		vantrx_flush_rx_fifo(data);
		return;
	}
	vantrx_pool_count_out(sem);

	memset(head, 0, sizeof(head));
	vantrx_spi_prepare(data);
	vantrx_spi_cs_low(data);
	vantrx_spi_read_write(data, cmd, head, sizeof(cmd));
	memcpy(slot, head + 1, VANTRX_RX_HEAD_LEN);

	memset(&entry, 0, sizeof(entry));
	entry.kind = 0;
	entry.header_type = head[1] & VANTRX_RX_TYPE_MASK;
	len = (u32)(head[2] & 0x0F) * 256 + head[3];
	entry.chan = vantrx_route(data, entry.header_type);
	entry.len = len + VANTRX_RX_EXTRA;
	entry.buf = slot;
	entry.pool = pool;
	entry.pool_sem = sem;

	if ((head[1] & VANTRX_RX_PAYLOAD) == 0) {
		/* A head without payload. */
		vantrx_spi_frame_end(data);
		vantrx_pool_put(pool, sem, slot);
		data->rx_fault = 1;
		vantrx_flush_rx_fifo(data);
		return;
	}
	if (entry.len > vantrx_slot_size(data, pool)) {
		/* More than the slot holds: lost like a packet without a
		 * buffer.
		 */
		vantrx_spi_frame_end(data);
		vantrx_pool_put(pool, sem, slot);
		vantrx_flush_rx_fifo(data);
		return;
	}
	data->dma_in_flight = 1;
	if (vantrx_spi_read_write_dma(data, NULL, slot + VANTRX_RX_HEAD_LEN,
				      len + VANTRX_RX_EXTRA -
					      VANTRX_RX_HEAD_LEN,
				      vanfam_spi_dma_callback_rx) != 0) {
		data->dma_in_flight = 0;
		vantrx_spi_frame_end(data);
		vantrx_pool_put(pool, sem, slot);
		vantrx_flush_rx_fifo(data);
		return;
	}
	entry.start_us = vantrx_wall_us();
	vantrx_kfifo_put(&data->dma_request_kfifo, &entry, sizeof(entry));
	vantrx_debug->dma_transfers++;
}

static void vantrx_ack_report(struct vantrx_dev *data, u8 status)
{
	struct vantrx_tx_entry entry;
	int acked = (status & VANTRX_ST_ACK) != 0;

	if (vantrx_wait_ack_take(data, &entry))
		vantrx_complete_tx(data, &entry, acked);
	else if (acked)
		vantrx_debug->acks_unmatched++;
	else
		vantrx_debug->nacks_unmatched++;
	if (acked) {
		vantrx_debug->acks++;
		vantrx_debug->last_ack = ktime_get();
	} else {
		vantrx_debug->nacks++;
	}
	if ((status & (VANTRX_ST_ACK | VANTRX_ST_NACK)) ==
	    (VANTRX_ST_ACK | VANTRX_ST_NACK))
		vantrx_debug->ack_nack_both++;
	vantrx_isr_log(data, acked ? 'A' : 'N');
	vantrx_debug->waiting_slots = 0;
}

static bool vantrx_tx_queues_empty(struct vantrx_dev *data)
{
	unsigned long flags;
	bool empty = true;
	int i;

	local_irq_save(flags);
	for (i = 0; i < VANTRX_CHAN_COUNT; i++)
		empty = empty && kfifo_is_empty(&data->tx_kfifo[i]);
	local_irq_restore(flags);
	return empty && vantrx_wait_ack_count(data) == 0;
}

/* Confirms a stop to the ioctl waiting for it, when one still waits (its
 * pending mark is set): true when confirmed. Interrupts off, so that a waiter
 * giving up (vantrx_wait_confirm) sees either both or neither.
 */
static bool vantrx_confirm(u8 *pending, struct semaphore *sem)
{
	unsigned long flags;
	bool confirmed;

	local_irq_save(flags);
	confirmed = *pending != 0;
	if (confirmed) {
		*pending = 0;
		up(sem);
	}
	local_irq_restore(flags);
	return confirmed;
}

static void vantrx_tx_slot(struct vantrx_dev *data)
{
	struct vantrx_stats *st = vantrx_debug;
	unsigned int waiting;

	if (data->tx_hold) {
		if (vantrx_wait_ack_count(data) == 0 &&
		    vantrx_confirm(&data->tx_hold_confirm_pending,
				   &data->hold_sem))
			st->waiting_slots = 0;
	} else if (!(data->tx_mode && data->lmac_config3 != 0)) {
		vantrx_tx_request_proc(data);
	}
	st->tx_slots++;

	if (data->tx_stop_clear_pending && vantrx_tx_queues_empty(data) &&
	    vantrx_confirm(&data->tx_stop_clear_pending,
			   &data->stop_clear_sem)) {
		st->waiting_slots = 0;
		vantrx_isr_log(data, 'S');
	}

	/* Packets whose report does not come are completed as NACK. */
	waiting = vantrx_wait_ack_count(data);
	if (data->tx_mode) {
		if (waiting > 0) {
			st->waiting_slots++;
			if (data->dma_in_flight && waiting >= 2)
				st->waiting_slots--;
			if (st->waiting_slots >= VANTRX_MAKEUP_SLOTS) {
				vantrx_make_up_nack(data);
				st->forced_makeups++;
				st->waiting_slots = 0;
			}
		}
	} else if (!data->dma_in_flight && waiting >= 2) {
		vantrx_make_up_nack(data);
		st->forced_makeups++;
		st->waiting_slots = 0;
	}
}

static u8 vantrx_read_config3(struct vantrx_dev *data)
{
	u8 value;

	vantrx_spi_prepare(data);
	value = vantrx_frame2(data, VANTRX_CMD_CONFIG3_READ, 0xFF);
	vantrx_spi_disable(data);
	vantrx_spi_clear_errors(data);
	return value;
}

/* True when the interrupt work read LMAC_CONFIG3 since the last GPIO
 * interrupt, so its value stands (0.1.5; 0.1.6 always reads it again).
 */
static bool vantrx_config3_fresh(struct vantrx_dev *data)
{
#ifdef VANTRX_V015
	return data->config3_read != 0;
#else
	return false;
#endif
}

/* 0.1.5: LMAC_CONFIG3 read once more; seven handlings in a row in which it
 * turned 0 set the error latch.
 */
static void vantrx_config3_watch(struct vantrx_dev *data)
{
#ifdef VANTRX_V015
	struct vantrx_stats *st = vantrx_debug;
	u8 prev = data->lmac_config3;
	u8 now = vantrx_read_config3(data);

	data->lmac_config3 = now;
	if (now != 0 || prev == 0)
		st->config3_zeros = 0;
	else if (++st->config3_zeros >= VANTRX_CONFIG3_MAX_MISSES)
		st->config3_err_latch = 1;
#endif
}

void vantrx_irq_handle(struct vantrx_dev *data)
{
	struct vantrx_stats *st = vantrx_debug;
	u8 s0 = data->lmac_status;
	u8 s1 = data->lmac_time_status;
	unsigned long flags;

	if (s1 & VANTRX_TST_BEACON) {
		bool waited;

		up(&data->beacon_sem);
		local_irq_save(flags);
		waited = data->beacon_wait != 0;
		data->beacon_wait = 0;
		local_irq_restore(flags);
		if (waited)
			del_timer(&data->beacon_timer);
	}

	vantrx_isr_log(data, VANTRX_LOG_VALUE | s0);

	if (s0 & VANTRX_ST_RX) {
		vantrx_receive(data);
		vantrx_isr_log(data, data->dma_in_flight ? 'R' : 'r');
		st->received++;
		if (data->dma_in_flight)
			st->config3_misses = 0;
		if (data->rx_fault) {
			atomic_inc(&data->mgmt_count);
			wake_up_interruptible(&data->inq);
		}
	} else if (s0 & VANTRX_ST_TX_SLOT) {
		vantrx_tx_slot(data);
	}

	if (s0 & (VANTRX_ST_ACK | VANTRX_ST_NACK))
		vantrx_ack_report(data, s0);

	if (!data->dma_in_flight) {
		if (!vantrx_config3_fresh(data))
			data->lmac_config3 = vantrx_read_config3(data);
		vantrx_isr_log(data, VANTRX_LOG_VALUE | data->lmac_config3);
		if ((data->lmac_config3 & data->mode_config3) == 0) {
			if (++st->config3_misses >= VANTRX_CONFIG3_MAX_MISSES) {
				st->config3_misses = 0;
				vantrx_flush_rx_fifo(data);
			}
		} else {
			st->config3_misses = 0;
		}
		vantrx_config3_watch(data);
	} else {
		vantrx_isr_log(data, VANTRX_LOG_VALUE | data->lmac_config3);
	}
	st->status_handlings++;
}
