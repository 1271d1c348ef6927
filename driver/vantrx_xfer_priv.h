/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Helpers shared by the parts of the transfer engine (vantrx_xfer_*.c). */
#ifndef VANTRX_XFER_PRIV_H
#define VANTRX_XFER_PRIV_H

#include <linux/irqflags.h>
#include <linux/kfifo.h>
#include <linux/ktime.h>
#include <linux/semaphore.h>

#include "vantrx_dev.h"

/* Chip frames of the engine. */
#define VANTRX_CMD_STATUS_READ 0x82 /* LMAC_STATUS */
#define VANTRX_CMD_TIME_STATUS_READ 0x93 /* LMAC_TIME_STATUS */
#define VANTRX_CMD_CONFIG3_READ 0xB5 /* LMAC_CONFIG3 */
#define VANTRX_CMD_FIFO_CTL_READ 0xFC /* register 0x7C */
#define VANTRX_CMD_STATUS_WRITE 0x02
#define VANTRX_CMD_TIME_STATUS_WRITE 0x13
#define VANTRX_CMD_FIFO_CTL_WRITE 0x7C
#define VANTRX_CMD_RX_FIFO 0xA0
#define VANTRX_CMD_TX_FIFO 0x1F

/* Lower-MAC registers the request worker looks at. */
#define VANTRX_LMAC_CONFIG2 0x01
#define VANTRX_LMAC_CONFIG4 0x36
#define VANTRX_LMAC_DBGCONF 0x7C
#define VANTRX_CONFIG2_STOP_CLEAR 0x04
#define VANTRX_CONFIG4_TX_MODE 0x08

/* LMAC_STATUS and LMAC_TIME_STATUS bits. */
#define VANTRX_ST_TX_SLOT 0x80
#define VANTRX_ST_RX 0x08
#define VANTRX_ST_ACK 0x04
#define VANTRX_ST_NACK 0x01
#define VANTRX_TST_BEACON 0x80

/* Mode bytes: the LMAC_CONFIG3 mode bit and the RX FIFO flush bit of 0x7C. */
#define VANTRX_TX_MODE_CONFIG3 0x04
#define VANTRX_TX_MODE_FLUSH 0x20
#define VANTRX_RX_MODE_CONFIG3 0x02
#define VANTRX_RX_MODE_FLUSH 0x10

/* The received head: byte 0 bit 7 payload follows, bits 0-4 header type;
 * byte 1 bits 0-3 and byte 2 the length.
 */
#define VANTRX_RX_HEAD_LEN 4
#define VANTRX_RX_PAYLOAD 0x80
#define VANTRX_RX_TYPE_MASK 0x1F
/* The stored packet: the head, then length + 6 bytes read behind it. */
#define VANTRX_RX_EXTRA 10
/* A transmit: 0x1F, the 24-byte header, the data; air length + 11 on the bus.
 */
#define VANTRX_TX_HEADER_LEN 24
#define VANTRX_TX_DATA_OFFSET (1 + VANTRX_TX_HEADER_LEN)
#define VANTRX_TX_EXTRA 11

#define VANTRX_BEACON_FILTER_US 50000
#define VANTRX_BEACON_WAIT_MS 150
#define VANTRX_STAT_PERIOD_MS 1000
#define VANTRX_STEP_MS 10
#define VANTRX_RESET_HOLD_US 5000
#define VANTRX_CONFIG3_MAX_MISSES 7
#define VANTRX_MAKEUP_SLOTS 3

static inline s64 vantrx_wall_us(void)
{
	struct timeval tv;

	do_gettimeofday(&tv);
	return (s64)tv.tv_sec * 1000000LL + tv.tv_usec;
}

static inline s64 vantrx_mono_us(void)
{
	return ktime_to_us(ktime_get());
}

/* The pools now serving transmits and receives (under the pool lock). Until
 * the first LMAC_CONFIG4 write picks a mode they are those of RX mode.
 */
static inline void vantrx_current_pools(struct vantrx_dev *data,
					struct kfifo **tx,
					struct semaphore **tx_sem,
					struct kfifo **rx,
					struct semaphore **rx_sem)
{
	down(&data->pool_lock);
	if (data->tx_pool == NULL || data->rx_pool == NULL) {
		*tx = &data->small_pool;
		*tx_sem = &data->small_sem;
		*rx = &data->big_pool;
		*rx_sem = &data->big_sem;
	} else {
		*tx = data->tx_pool;
		*tx_sem = data->tx_pool_sem;
		*rx = data->rx_pool;
		*rx_sem = data->rx_pool_sem;
	}
	up(&data->pool_lock);
}

/* Size of the slots of a pool. */
static inline u32 vantrx_slot_size(const struct vantrx_dev *data,
				   const struct kfifo *pool)
{
	return pool == &data->big_pool ? VANTRX_BIG_SLOT : VANTRX_SMALL_SLOT;
}

/* Takes a free slot address from a pool (interrupts off); NULL when empty. */
static inline u8 *vantrx_pool_take(struct kfifo *pool)
{
	unsigned long flags;
	u8 *slot = NULL;
	unsigned int n;

	if (pool == NULL)
		return NULL;
	local_irq_save(flags);
	n = kfifo_out(pool, &slot, sizeof(slot));
	local_irq_restore(flags);
	return n == sizeof(slot) ? slot : NULL;
}

/* Gives a slot back to the pool its entry names and counts it free. */
static inline void vantrx_pool_put(struct kfifo *pool, struct semaphore *sem,
				   u8 *slot)
{
	unsigned long flags;

	if (pool == NULL || slot == NULL)
		return;
	local_irq_save(flags);
	vantrx_kfifo_put(pool, &slot, sizeof(slot));
	local_irq_restore(flags);
	if (sem != NULL)
		up(sem);
}

/* Entries in a kfifo of records of size sz. */
static inline unsigned int vantrx_entries(struct kfifo *f, size_t sz)
{
	return kfifo_len(f) / (unsigned int)sz;
}

/* Waits on sem for at most timeout_ms in short steps, so that a signal ends
 * the wait (3.10 has no interruptible timed down): 0 when taken, -ETIME when
 * the time is up, -ERESTARTSYS when a signal came.
 */
int vantrx_down_timed(struct semaphore *sem, u32 timeout_ms);

/* Per-channel receive count, wait queue and own-node mark (management is
 * always served by the main node).
 */
atomic_t *vantrx_rx_count(struct vantrx_dev *data, u32 chan);
wait_queue_head_t *vantrx_rx_waitq(struct vantrx_dev *data, u32 chan);
bool vantrx_rx_counted(struct vantrx_dev *data, u32 chan);

/* Completes a sent packet on its channel's ack record (ACK or NACK) and wakes
 * its sender when it waits for the ACK.
 */
void vantrx_complete_tx(struct vantrx_dev *data,
			const struct vantrx_tx_entry *entry, int acked);
/* TX_WAIT_ACK_KFIFO, shared with the senders that give up waiting for their
 * ACK: every access with interrupts off.
 */
bool vantrx_wait_ack_put(struct vantrx_dev *data,
			 const struct vantrx_tx_entry *entry);
bool vantrx_wait_ack_take(struct vantrx_dev *data,
			  struct vantrx_tx_entry *entry);
unsigned int vantrx_wait_ack_count(struct vantrx_dev *data);
void vantrx_make_up_nack(struct vantrx_dev *data);
/* Starts at most one queued packet, management first. */
void vantrx_tx_request_proc(struct vantrx_dev *data);
/* Status handling of the snapshot the interrupt work read. */
void vantrx_irq_handle(struct vantrx_dev *data);
/* Empties the chip's RX FIFO (register 0x7C flush bit set, then cleared). */
void vantrx_flush_rx_fifo(struct vantrx_dev *data);
/* Pool selection and mode bytes for TX mode (tx_mode 1) or RX mode. */
void vantrx_select_mode(struct vantrx_dev *data, int tx_mode);
/* The reset request: chip held in reset while every queue is drained. */
void vantrx_reset_drain(struct vantrx_dev *data);

#endif
