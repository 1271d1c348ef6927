// SPDX-License-Identifier: GPL-2.0-or-later
/* Transfer engine, request worker: register access by bank, the TX/RX mode
 * switch of the LMAC_CONFIG4 write, and the chip reset that drains every queue.
 */
#include <linux/delay.h>
#include <linux/kernel.h>
#include <linux/string.h>
#include <linux/workqueue.h>

#include "vantrx_gpio.h"
#include "vantrx_isr_log.h"
#include "vantrx_ssp.h"
#include "vantrx_xfer.h"
#include "vantrx_xfer_priv.h"

// Runs register requests from the workqueue and keeps the driver's own state in step with what
// they change on the chip. vantrx_request_work takes a record from the kfifo, passes it to the
// bank read, the bank write or the reset, and returns the same record as the answer. A write to
// LMAC_CONFIG4 ends in vantrx_select_mode, which swaps the big and small pools between sending and
// receiving under pool_lock, so that vantrx_current_pools cannot see a half-changed set.
void vantrx_select_mode(struct vantrx_dev *data, int tx_mode)
{
	if (tx_mode) {
		data->mode_config3 = VANTRX_TX_MODE_CONFIG3;
		data->mode_rx_flush = VANTRX_TX_MODE_FLUSH;
		down(&data->pool_lock);
		// Packets already queued are not touched by the swap: each entry carries its own pool and
		// semaphore, so its slot returns to where it was taken from.
		data->tx_pool = &data->big_pool;
		data->tx_pool_sem = &data->big_sem;
		data->rx_pool = &data->small_pool;
		data->rx_pool_sem = &data->small_sem;
		up(&data->pool_lock);
		data->tx_mode = 1;
		dev_info(&data->pdev->dev, "TX mode\n");
	} else {
		data->mode_config3 = VANTRX_RX_MODE_CONFIG3;
		data->mode_rx_flush = VANTRX_RX_MODE_FLUSH;
		down(&data->pool_lock);
		data->tx_pool = &data->small_pool;
		data->tx_pool_sem = &data->small_sem;
		data->rx_pool = &data->big_pool;
		data->rx_pool_sem = &data->big_sem;
		up(&data->pool_lock);
		data->tx_mode = 0;
		dev_info(&data->pdev->dev, "RX mode\n");
	}
}

static u32 vantrx_bank_read(struct vantrx_dev *data,
			    const struct vantrx_reg_access *a)
{
	u32 len = a->len & 0xFF;

	switch (a->bank) {
	case VANTRX_BANK_LMAC:
		return vantrx_spi_get_vantrx_register(data, a->addr, len);
	case VANTRX_BANK_BASEBAND:
		return vantrx_spi_get_baseband_register(data, a->addr, len);
	case VANTRX_BANK_RF:
		return vantrx_spi_get_rf_register(data, a->addr, len);
	case VANTRX_BANK_PMU:
		return vantrx_spi_get_pmu_register(data, a->addr, len);
	default:
		// An unknown bank hands back the value that came with the request, so storing the result
		// changes nothing.
		return a->read_value;
	}
}

static void vantrx_bank_write(struct vantrx_dev *data,
			      const struct vantrx_reg_access *a)
{
	u32 len = a->len & 0xFF;

	switch (a->bank) {
	case VANTRX_BANK_LMAC:
		vantrx_spi_set_vantrx_register(data, a->addr, a->value, len);
		if (a->addr == VANTRX_LMAC_DBGCONF) {
			vantrx_dbgconf_log(data, 'D');
			vantrx_dbgconf_log(data, 'B');
			vantrx_dbgconf_log(data, 'G');
			vantrx_dbgconf_log(data, VANTRX_LOG_VALUE |
							 (a->value & 0xFF));
		}
		// Clearing tx_stop lets vantrx_set_transmit_tx accept packets again. A value of 0x05 has
		// bit 0x04 and clears it; 0x01 leaves it as it was.
		if (a->addr == VANTRX_LMAC_CONFIG2 &&
		    (a->value & VANTRX_CONFIG2_STOP_CLEAR))
			data->tx_stop = 0;
		// Each write to this register selects the mode again, even when the bit has not changed;
		// the chip has already been written by then.
		if (a->addr == VANTRX_LMAC_CONFIG4)
			vantrx_select_mode(data, (a->value &
						  VANTRX_CONFIG4_TX_MODE) != 0);
		break;
	case VANTRX_BANK_BASEBAND:
		vantrx_spi_set_baseband_register(data, a->addr, a->value, len);
		break;
	case VANTRX_BANK_RF:
		vantrx_spi_set_rf_register(data, a->addr, a->value, len);
		break;
	case VANTRX_BANK_PMU:
		vantrx_spi_set_pmu_register(data, a->addr, a->value, len);
		break;
	default:
		break;
	}
}

/* Every packet of a transmit queue fails as NACK; its slot goes back. */
static void vantrx_drain_tx_queue(struct vantrx_dev *data, struct kfifo *queue,
				  bool slot_held)
{
	struct vantrx_tx_entry entry;
	unsigned long flags;
	unsigned int n;

	for (;;) {
		local_irq_save(flags);
		n = kfifo_out(queue, &entry, sizeof(entry));
		local_irq_restore(flags);
		if (n != sizeof(entry))
			break;
		// A packet in a channel queue still owns its slot, and its sender still waits on
		// taken_sem. One in the ACK queue was already handed to the DMA, whose own record returns
		// the slot, and its sender was released; doing either again would free the slot twice or
		// release a later sender early.
		if (slot_held) {
			vantrx_pool_put(entry.pool, entry.pool_sem, entry.buf);
			vantrx_complete_tx(data, &entry, 0);
			// Raised after the NACK is recorded, so a sender that reads the history next finds
			// this packet in it.
			if (entry.chan < VANTRX_CHAN_COUNT)
				up(&data->taken_sem[entry.chan]);
		} else {
			vantrx_complete_tx(data, &entry, 0);
		}
	}
}

static void vantrx_drain_rx_queue(struct vantrx_rx_queue *queue)
{
	struct vantrx_rx_entry entry;
	unsigned long flags;
	unsigned int n;

	// The semaphore is brought to zero before the queue is emptied, so that later receivers sleep
	// instead of waking for packets that are gone. A receiver that already took a count finds no
	// entry and returns -1.
	while (down_trylock(&queue->sem) == 0)
		continue;
	for (;;) {
		local_irq_save(flags);
		n = kfifo_out(&queue->fifo, &entry, sizeof(entry));
		local_irq_restore(flags);
		if (n != sizeof(entry))
			break;
		vantrx_pool_put(entry.pool, entry.pool_sem, entry.buf);
	}
}

void vantrx_reset_drain(struct vantrx_dev *data)
{
	static const int order[VANTRX_CHAN_COUNT] = { VANTRX_CHAN_MGMT,
						      VANTRX_CHAN_SMSG,
						      VANTRX_CHAN_VIDEO,
						      VANTRX_CHAN_AUDIO };
	int i;

	// Without a reset line nothing is drained either, and the worker still answers 0.
	if (data->pdata == NULL || data->pdata->rst_gpio == 0)
		return;
	data->chip_in_reset = 1;
	vantrx_gpio_set_value(data->pdata->rst_gpio, 0);
	udelay(VANTRX_RESET_HOLD_US);
	vantrx_isr_log(data, '#');

	for (i = 0; i < VANTRX_CHAN_COUNT; i++)
		vantrx_drain_tx_queue(data, &data->tx_kfifo[order[i]], true);
	// Each packet still waiting for a report shifts a 0 into its channel's history: with two of
	// them, binary 101 becomes 10100 and the count rises by 2.
	vantrx_drain_tx_queue(data, &data->tx_wait_ack_kfifo, false);
	for (i = 0; i < VANTRX_CHAN_COUNT; i++)
		vantrx_drain_rx_queue(&data->rx_queue[order[i]]);
	// Draining the receive queues does not lower these counters, so they are zeroed here to match
	// the empty queues.
	atomic_set(&data->mgmt_count, 0);
	atomic_set(&data->video_count, 0);
	atomic_set(&data->audio_count, 0);
	atomic_set(&data->smsg_count, 0);
	/* The pools are not refilled: every slot not in a queue is held by a
	 * sender or a receiver in the middle of its ioctl and comes back from
	 * there.
	 */

	data->rx_fault = 0;
	vantrx_gpio_set_value(data->pdata->rst_gpio, 1);
	data->chip_in_reset = 0;
}

void vantrx_request_work(struct work_struct *work)
{
	struct vantrx_dev *data =
		container_of(work, struct vantrx_dev, request_work);
	struct vantrx_reg_request req;
	unsigned long flags;
	unsigned int n;
	u8 abandoned;

	// A transfer is using the bus, so the request stays in the kfifo; vantrx_dma_done_work sees
	// the mark and queues this work again.
	if (data->dma_in_flight) {
		data->request_deferred = 1;
		return;
	}
	local_irq_save(flags);
	n = kfifo_out(&data->register_request_kfifo, &req, sizeof(req));
	local_irq_restore(flags);
	if (n != sizeof(req)) {
		// A short read leaves the record unfilled, so it is zeroed before it goes back with status
		// -1.
		memset(&req, 0, sizeof(req));
		req.status = -1;
	} else if (req.code == VANTRX_IOC_REG_GET) {
		req.access.read_value = vantrx_bank_read(data, &req.access);
		req.status = 0;
	} else if (req.code == VANTRX_IOC_REG_SET) {
		vantrx_bank_write(data, &req.access);
		req.status = 0;
	} else if (req.code == VANTRX_IOC_RESET_RF) {
		vantrx_reset_drain(data);
		req.status = 0;
	} else {
		req.status = -1;
	}
	/* The answer goes back, unless a signal ended the sender's wait: then
	 * it is dropped and the register-access lock the sender held is
	 * released.
	 */
	local_irq_save(flags);
	// The flag is read and cleared in the same interrupts-off stretch that posts the answer, so it
	// applies to this request and does not carry over to the next.
	abandoned = data->reg_abandoned;
	data->reg_abandoned = 0;
	if (!abandoned) {
		vantrx_kfifo_put(&data->register_request_kfifo, &req,
				 sizeof(req));
		up(&data->request_done);
	}
	local_irq_restore(flags);
	if (abandoned)
		up(&data->reg_lock);
}
