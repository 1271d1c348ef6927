/* SPDX-License-Identifier: GPL-2.0-or-later */
/* The vantrx driver's device record and the records of its transfer engine.
 *
 * One vantrx_dev per probed device (zero-filled at allocation, owned by the
 * probe, freed by remove); vantrx_data points to it and vantrx_debug to its
 * statistics. Every part of the driver works on this record: the core and user
 * interface (vantrx_rf*), the SSI controller and register frames (vantrx_ssp),
 * the GPIO lines (vantrx_gpio) and the transfer engine (vantrx_xfer.h).
 */
#ifndef VANTRX_DEV_H
#define VANTRX_DEV_H

#include <linux/atomic.h>
#include <linux/clk.h>
#include <linux/dmaengine.h>
#include <linux/interrupt.h>
#include <linux/kfifo.h>
#include <linux/ktime.h>
#include <linux/miscdevice.h>
#include <linux/platform_device.h>
#include <linux/semaphore.h>
#include <linux/timer.h>
#include <linux/wait.h>
#include <linux/workqueue.h>

#include "vantrx_ioctl.h"

/* Two builds of the same sources: 0.1.6, with a node per data channel, and
 * 0.1.5 (VANTRX_V015), with the main node only and an interrupt event log.
 */
#ifdef VANTRX_V015
#define VANTRX_VERSION "0.1.5"
#else
#define VANTRX_VERSION "0.1.6"
#endif
#define VANTRX_NAME "vantrx_spi"

/* Channels; this order indexes every per-channel table. */
enum vantrx_chan {
	VANTRX_CHAN_MGMT = 0,
	VANTRX_CHAN_SMSG = 1,
	VANTRX_CHAN_VIDEO = 2,
	VANTRX_CHAN_AUDIO = 3,
	VANTRX_CHAN_COUNT = 4
};

/* Platform data: the chip's GPIO lines, in this order. */
struct vantrx_spi_platform_data {
	u8 rst_gpio;
	u8 irq_gpio;
	u8 fs_gpio;
};

/* A GPIO interrupt: GPIO number, interrupt number (out), polarity, trigger
 * type, cookie and handler.
 */
struct vantrx_gpio_irq {
	int gpio;
	int irq;
	int polarity;
	int trigger;
	void *cookie;
	irq_handler_t handler;
};

/* Buffer pools in the coherent DMA area. */
#define VANTRX_DMA_AREA_SIZE 172032
#define VANTRX_DUMMY_SIZE 4096
#define VANTRX_POOL_SLOTS 64
#define VANTRX_BIG_SLOT 1568
#define VANTRX_SMALL_SLOT 1088
#define VANTRX_SMALL_POOL_OFFSET 100352
#define VANTRX_SCRATCH_SIZE 128

/* Queue lengths in entries. */
#define VANTRX_CHAN_QUEUE_ENTRIES 2560
#define VANTRX_WAIT_ACK_ENTRIES 64

/* A prepared packet waiting for a transmit slot, then for its ACK. */
struct vantrx_tx_entry {
	u32 timeout_ms;
	u32 chan;
	u32 len; /* transfer length: air length + 11 */
	u8 *buf;
	struct kfifo *pool;
	struct semaphore *pool_sem;
	u8 need_ack;
	u8 header;
};

/* A delivered packet (and the entry of the transfer in flight). */
struct vantrx_rx_entry {
	u32 kind; /* 0 receive, 1 transmit */
	u32 chan;
	u32 len;
	s64 start_us;
	u8 *buf;
	struct kfifo *pool;
	struct semaphore *pool_sem;
	u8 header_type;
	u8 need_ack;
};

/* Completed packets of one channel. */
struct vantrx_ack_rec {
	struct semaphore wait; /* upped when a need_ack packet completes */
	struct semaphore lock;
	u32 count;
	u64 ack_history;
	u64 done_history;
};

/* Delivered packets of one channel. */
struct vantrx_rx_queue {
	struct kfifo fifo; /* of vantrx_rx_entry */
	struct semaphore sem;
	u8 overrun;
};

/* One register access or reset, carried to the request worker and back. */
struct vantrx_reg_request {
	/* VANTRX_IOC_REG_GET, VANTRX_IOC_REG_SET or VANTRX_IOC_RESET_RF */
	u32 code;
	struct vantrx_reg_access access;
	s32 status; /* 0 done, -1 no request found */
};

/* Statistics of the transfer engine (shown by /proc/vantrx/info). */
struct vantrx_stats {
	u64 interrupts;
	u64 tx_slots;
	u64 received;
	u64 acks;
	u64 nacks;
	u64 nack_makeups;
	u64 transmits;
	u64 acks_unmatched;
	u64 nacks_unmatched;
	u64 ack_nack_both;
	u64 prev_tx_slots;
	u64 prev_received;
	u64 prev_acks;
	u64 prev_nacks;
	u64 prev_transmits;
	u32 rate_tx_slots;
	u32 rate_received;
	u32 rate_acks;
	u32 rate_nacks;
	u32 rate_transmits;
	s64 last_tick_us;
	u32 tick_interval_us;
	u64 dma_transfers;
	u64 dma_completions;
	u32 config3_misses;
	u64 status_handlings;
	u64 interrupt_calls;
	u32 waiting_slots;
	u64 forced_makeups;
	u32 ssi_overruns;
	ktime_t last_delivery[VANTRX_CHAN_COUNT];
	ktime_t last_ack;
#ifdef VANTRX_V015
	u32 config3_zeros; /* consecutive LMAC_CONFIG3 reads that turned 0 */
	u32 config3_err_latch; /* set when they reach 7 */
#endif
};

struct vantrx_proc;

struct vantrx_dev {
	struct platform_device *pdev;
	struct miscdevice misc_main;
	struct miscdevice misc_video;
	struct miscdevice misc_audio;
	struct miscdevice misc_smsg;
	struct resource *mem_res;
	struct resource *dma_res;
	struct vantrx_spi_platform_data *pdata;
	void __iomem *ssi_base;
	int gpio_irq_num;

	int open_main;
	int open_video;
	int open_audio;
	int open_smsg;

	u8 lmac_status; /* last LMAC_STATUS */
	u8 lmac_time_status; /* last LMAC_TIME_STATUS */
	u8 lmac_config3; /* last LMAC_CONFIG3 */
	u8 mode_config3; /* LMAC_CONFIG3 mode bit of the current mode */
	/* RX FIFO flush bit of register 0x7C of the current mode */
	u8 mode_rx_flush;

	struct vantrx_gpio_irq gpio_irq;

	/* count 1: one request to the worker at a time */
	struct semaphore reg_lock;
	struct semaphore beacon_sem; /* count 0 */
	struct semaphore taken_sem[VANTRX_CHAN_COUNT];
	/* TX_MGMT/SMSG/VIDEO/AUDIO_DMA_KFIFO of vantrx_tx_entry */
	struct kfifo tx_kfifo[VANTRX_CHAN_COUNT];
	struct vantrx_ack_rec ack[VANTRX_CHAN_COUNT];
	/* RX_MGMT/SMSG/VIDEO/AUDIO_DMA_KFIFO */
	struct vantrx_rx_queue rx_queue[VANTRX_CHAN_COUNT];
	/* DMA_REQUEST_KFIFO: the transfer in flight */
	struct kfifo dma_request_kfifo;
	/* TX_WAIT_ACK_KFIFO: sent, waiting for ACK or NACK */
	struct kfifo tx_wait_ack_kfifo;

	struct semaphore flag_lock; /* count 1: guards the transmit flags */
	struct semaphore stop_clear_sem; /* count 0 */
	struct semaphore hold_sem; /* count 0 */
	struct semaphore sender_sleep; /* count 0 */
	u8 tx_stop;
	u8 tx_stop_clear_pending;
	u8 tx_hold;
	u8 tx_hold_confirm_pending;

	struct work_struct isr_work; /* vantrx_isr_work */
	struct work_struct dma_done_work; /* vantrx_dma_done_work */
	struct work_struct request_work; /* vantrx_request_work */
	struct workqueue_struct *workqueue;
	struct semaphore request_done; /* count 0 */
	/* REGISTER_REQUEST_KFIFO: one vantrx_reg_request */
	struct kfifo register_request_kfifo;

	u32 data_port; /* physical base of the controller */

	dma_addr_t dma_handle; /* of dma_area */
	dma_addr_t dummy_handle; /* of dummy */
	struct dma_chan *tx_chan;
	struct dma_chan *rx_chan;
	struct dma_slave_config tx_config;
	struct dma_slave_config rx_config;
	struct scatterlist tx_sg;
	struct scatterlist rx_sg;
	u8 *dma_area;
	struct kfifo big_pool; /* free slot addresses (u8 *) */
	struct kfifo small_pool;
	struct kfifo *tx_pool; /* pool selection, under pool_lock */
	struct semaphore *tx_pool_sem;
	struct kfifo *rx_pool;
	struct semaphore *rx_pool_sem;
	struct semaphore big_sem; /* count 64: free big slots */
	struct semaphore small_sem;
	struct semaphore pool_lock; /* count 1 */
	u8 *dummy;
	u32 dma_req; /* the DMA resource's start */
	struct clk *clk_cgu;
	struct clk *clk_ssi;
	u8 clk_cgu_on; /* enabled by this driver (3.10 cannot tell) */
	u8 clk_ssi_on;
	int ssi_irq;
	u8 *scratch; /* 128 bytes for register write frames */

	u8 dma_in_flight;
	/* a DMA transfer is submitted and its completion has not run yet */
	u8 dma_busy;
	u8 irq_deferred;
	u8 request_deferred;
	u8 tx_mode;
	u8 chip_in_reset;
	u8 rx_fault;
	u8 beacon_wait;

	struct timer_list stat_timer; /* 1000 ms periodic */
	struct timer_list beacon_timer; /* 150 ms beacon wait */
	s64 last_beacon_us;

	wait_queue_head_t inq; /* management */
	wait_queue_head_t video_inq;
	wait_queue_head_t audio_inq;
	wait_queue_head_t smsg_inq;
	atomic_t mgmt_count;
	atomic_t video_count;
	atomic_t audio_count;
	atomic_t smsg_count;
	u8 video_own;
	u8 audio_own;
	u8 smsg_own;

	/* a signal ended the wait for the request in the worker */
	u8 reg_abandoned;

#ifdef VANTRX_V015
	/* Status registers the interrupt work has read since the last GPIO
	 * interrupt: LMAC_STATUS, LMAC_TIME_STATUS, LMAC_CONFIG3.
	 */
	u8 status_read;
	u8 time_status_read;
	u8 config3_read;
	u16 isr_log[384];
	u32 isr_log_index;
	u16 dbgconf_log[64];
	u16 dbgconf_log_idx;
#endif

	struct vantrx_proc *proc;
	/* Set (interrupts off) when the probe has finished and cleared when
	 * remove starts: until then the interrupt handlers do nothing, since
	 * the queues, the workqueue and the timers do not exist yet.
	 */
	u8 ready;
};

extern struct vantrx_dev *vantrx_data;
extern struct vantrx_stats *vantrx_debug;

/* Puts one whole record into a kfifo of records: false, and nothing put, when
 * the kfifo lacks the room for all of it (a part would misalign every later
 * record).
 */
static inline bool vantrx_kfifo_put(struct kfifo *fifo, const void *rec,
				    unsigned int size)
{
	if (kfifo_avail(fifo) < size)
		return false;
	return kfifo_in(fifo, rec, size) == size;
}

/* True while the device is fully set up; interrupt handlers return IRQ_NONE
 * when it is not. Call with interrupts off (as handlers run).
 */
static inline bool vantrx_dev_ready(const struct vantrx_dev *data)
{
	return data != NULL && data->ready;
}

#endif
