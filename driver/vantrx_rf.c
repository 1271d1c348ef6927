// SPDX-License-Identifier: GPL-2.0-or-later
/* The vantrx module: its platform device and driver, probe and remove. */
#include <linux/delay.h>
#include <linux/dma-mapping.h>
#include <linux/dmaengine.h>
#include <linux/init.h>
#include <linux/interrupt.h>
#include <linux/io.h>
#include <linux/irqflags.h>
#include <linux/kfifo.h>
#include <linux/module.h>
#include <linux/platform_device.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/timer.h>

#include "vantrx_gpio.h"
#include "vantrx_rf.h"
#include "vantrx_ssp.h"
#include "vantrx_xfer.h"

// Registers one static platform device and its driver, whose probe builds the device record that
// the rest of the driver works on. The probe acquires registers, GPIO lines, interrupts, DMA
// memory, channels, queues and the workqueue in turn, then sets ready and registers the device
// nodes last. The interrupts are requested long before the queues exist, so the handlers rely on
// ready to stay idle until then. Remove takes the nodes away and clears ready first, then stops
// interrupts, timers, work and DMA before it frees the memory they use.
struct vantrx_dev *vantrx_data;
struct vantrx_stats *vantrx_debug;

/* Remove: how long a DMA transfer in flight may take to complete, before and
 * after its channels are stopped.
 */
#define VANTRX_DMA_DRAIN_MS 500
#define VANTRX_DMA_GRACE_MS 50
#define VANTRX_DMA_POLL_MS 5

// The device holds a pointer to its DMA mask, not the mask itself, so the mask needs storage that
// lasts as long as the device. The value allows 32-bit addresses.
static u64 vantrx_dmamask = 0xffffffffULL;

static struct resource vantrx_spi_resources[] = {
	{ .start = 0x10044000, .end = 0x10044fff, .flags = IORESOURCE_MEM },
	{ .start = 16, .end = 16, .flags = IORESOURCE_IRQ },
	{ .start = 24, .end = 24, .flags = IORESOURCE_DMA },
};

static struct vantrx_spi_platform_data vantrx_spi_platform_data = {
	.rst_gpio = 54,
	.irq_gpio = 52,
	.fs_gpio = 62,
};

// The device is static, so there is nothing to free, but the driver core warns when a device
// without a release function goes away.
static void vantrx_device_release(struct device *dev)
{
}

static struct platform_device vantrx_device = {
	.name = VANTRX_NAME,
	.id = 0,
	.dev = {
		.platform_data = &vantrx_spi_platform_data,
		.dma_mask = &vantrx_dmamask,
		.coherent_dma_mask = 0xffffffffULL,
		.release = vantrx_device_release,
	},
	.num_resources = ARRAY_SIZE(vantrx_spi_resources),
	.resource = vantrx_spi_resources,
};

/* The queues allocated by the probe, in allocation order. */
struct vantrx_queue_def {
	const char *name;
	unsigned int entries;
	unsigned int entry_size;
};
enum {
	VANTRX_QUEUES = 11
};

// The row order must match the index mapping in vantrx_queue(): rows 0 to 3 transmit and 4 to 7
// receive, both in vantrx_chan order, then the three single queues. A row moved here alone would
// give a queue the wrong entry size.
static const struct vantrx_queue_def vantrx_queue_defs[VANTRX_QUEUES] = {
	{ "TX_MGMT_DMA_KFIFO", VANTRX_CHAN_QUEUE_ENTRIES,
	  sizeof(struct vantrx_tx_entry) },
	{ "TX_SMSG_DMA_KFIFO", VANTRX_CHAN_QUEUE_ENTRIES,
	  sizeof(struct vantrx_tx_entry) },
	{ "TX_VIDEO_DMA_KFIFO", VANTRX_CHAN_QUEUE_ENTRIES,
	  sizeof(struct vantrx_tx_entry) },
	{ "TX_AUDIO_DMA_KFIFO", VANTRX_CHAN_QUEUE_ENTRIES,
	  sizeof(struct vantrx_tx_entry) },
	{ "RX_MGMT_DMA_KFIFO", VANTRX_CHAN_QUEUE_ENTRIES,
	  sizeof(struct vantrx_rx_entry) },
	{ "RX_SMSG_DMA_KFIFO", VANTRX_CHAN_QUEUE_ENTRIES,
	  sizeof(struct vantrx_rx_entry) },
	{ "RX_VIDEO_DMA_KFIFO", VANTRX_CHAN_QUEUE_ENTRIES,
	  sizeof(struct vantrx_rx_entry) },
	{ "RX_AUDIO_DMA_KFIFO", VANTRX_CHAN_QUEUE_ENTRIES,
	  sizeof(struct vantrx_rx_entry) },
	{ "DMA_REQUEST_KFIFO", 1, sizeof(struct vantrx_rx_entry) },
	{ "TX_WAIT_ACK_KFIFO", VANTRX_WAIT_ACK_ENTRIES,
	  sizeof(struct vantrx_tx_entry) },
	{ "REGISTER_REQUEST_KFIFO", 1, sizeof(struct vantrx_reg_request) },
};

// Maps a row of vantrx_queue_defs to its kfifo. Row 6, RX_VIDEO_DMA_KFIFO, gives rx_queue[6 - 4],
// and VANTRX_CHAN_VIDEO is 2.
static struct kfifo *vantrx_queue(struct vantrx_dev *data, int i)
{
	if (i < 4)
		return &data->tx_kfifo[i];
	if (i < 8)
		return &data->rx_queue[i - 4].fifo;
	if (i == 8)
		return &data->dma_request_kfifo;
	if (i == 9)
		return &data->tx_wait_ack_kfifo;
	return &data->register_request_kfifo;
}

// Frees the first count queues, last one first. A failed allocation passes its own index: when row
// 5 fails, rows 4 to 0 are freed and row 5 is left alone.
static void vantrx_free_queues(struct vantrx_dev *data, int count)
{
	while (count-- > 0)
		kfifo_free(vantrx_queue(data, count));
}

static int vantrx_alloc_queues(struct vantrx_dev *data)
{
	int i;

	for (i = 0; i < VANTRX_QUEUES; i++) {
		const struct vantrx_queue_def *q = &vantrx_queue_defs[i];

		// kfifo_alloc takes bytes here, as these are byte kfifos that carry whole records; hence
		// entries times entry size.
		if (kfifo_alloc(vantrx_queue(data, i),
				q->entries * q->entry_size, GFP_KERNEL)) {
			dev_warn(&data->pdev->dev,
				 "%s() kfifo_alloc() %s fail\n", "vantrx_probe",
				 q->name);
			vantrx_free_queues(data, i);
			return -ENOMEM;
		}
		// A receive queue starts empty, so its semaphore starts at 0 and a reader that takes it
		// sleeps.
		if (i >= 4 && i < 8) {
			sema_init(&data->rx_queue[i - 4].sem, 0);
			data->rx_queue[i - 4].overrun = 0;
		}
	}
	return 0;
}

/* The device nodes: the main node, and in the 0.1.6 build one per data
 * channel.
 */
#ifdef VANTRX_V015
#define VANTRX_NODES 1
#else
#define VANTRX_NODES 4
#endif

// The order must match the names and fops arrays in vantrx_register_misc(), which are indexed by
// the same number.
static struct miscdevice *vantrx_misc(struct vantrx_dev *data, int i)
{
	struct miscdevice *all[4] = { &data->misc_main, &data->misc_video,
				      &data->misc_audio, &data->misc_smsg };
	return all[i];
}

static int vantrx_register_misc(struct vantrx_dev *data)
{
#ifdef VANTRX_V015
	static const char *const names[VANTRX_NODES] = { VANTRX_NAME };
	const struct file_operations *fops[VANTRX_NODES] = { &vantrx_fops };
#else
	static const char *const names[VANTRX_NODES] = { VANTRX_NAME,
							 VANTRX_NAME ".video",
							 VANTRX_NAME ".audio",
							 VANTRX_NAME ".smsg" };
	const struct file_operations *fops[VANTRX_NODES] = {
		&vantrx_fops, &vantrx_video_fops, &vantrx_audio_fops,
		&vantrx_smsg_fops
	};
#endif
	int i, rc;

	for (i = 0; i < VANTRX_NODES; i++) {
		struct miscdevice *m = vantrx_misc(data, i);

		m->minor = MISC_DYNAMIC_MINOR;
		m->name = names[i];
		m->fops = fops[i];
		rc = misc_register(m);
		if (rc) {
			// Leaves no node behind on failure: if node 2 cannot be registered, nodes 1 and 0 are
			// removed. The caller therefore must not deregister them again.
			while (i-- > 0)
				misc_deregister(vantrx_misc(data, i));
			return rc;
		}
	}
	return 0;
}

static void vantrx_deregister_misc(struct vantrx_dev *data)
{
	int i;

	for (i = VANTRX_NODES - 1; i >= 0; i--)
		misc_deregister(vantrx_misc(data, i));
}

// Cuts the DMA area into slots and fills each pool's kfifo with the slot addresses; the kfifos
// hold pointers, not packet data. The 64 big slots take 64 * 1568 = 100352 bytes, exactly
// VANTRX_SMALL_POOL_OFFSET, and the 64 small ones 64 * 1088 = 69632, ending at 169984 within the
// area of 172032. A change to a slot size or count has to keep these sums in step, or the pools
// overlap or run past the area.
static int vantrx_alloc_pools(struct vantrx_dev *data)
{
	int i;

	if (kfifo_alloc(&data->big_pool, VANTRX_POOL_SLOTS * sizeof(u8 *),
			GFP_KERNEL))
		goto fail;
	if (kfifo_alloc(&data->small_pool, VANTRX_POOL_SLOTS * sizeof(u8 *),
			GFP_KERNEL)) {
		// The caller's error path for a failure here starts below the pools, so the big pool has
		// to be freed on the spot.
		kfifo_free(&data->big_pool);
		goto fail;
	}
	for (i = 0; i < VANTRX_POOL_SLOTS; i++) {
		u8 *big = data->dma_area + VANTRX_BIG_SLOT * i;
		u8 *small = data->dma_area + VANTRX_SMALL_POOL_OFFSET +
			    VANTRX_SMALL_SLOT * i;
		kfifo_in(&data->big_pool, &big, sizeof(big));
		kfifo_in(&data->small_pool, &small, sizeof(small));
	}
	dev_info(&data->pdev->dev, "[VANTRX] DMA big[%p/%p], small[%p/%p]\n",
		 data->dma_area,
		 data->dma_area + VANTRX_BIG_SLOT * (VANTRX_POOL_SLOTS - 1),
		 data->dma_area + VANTRX_SMALL_POOL_OFFSET,
		 data->dma_area + VANTRX_SMALL_POOL_OFFSET +
			 VANTRX_SMALL_SLOT * (VANTRX_POOL_SLOTS - 1));
	// Each count equals the number of addresses just put into the kfifo. They have to stay equal,
	// since a semaphore taken stands for a slot that can be fetched.
	sema_init(&data->big_sem, VANTRX_POOL_SLOTS);
	sema_init(&data->small_sem, VANTRX_POOL_SLOTS);
	sema_init(&data->pool_lock, 1);
	return 0;
fail:
	dev_warn(&data->pdev->dev,
		 "%s() kfifo_alloc() TX_MGMT_DMA_KFIFO fail\n", "vantrx_probe");
	return -ENOMEM;
}

// Acquires the resources in an order that the labels at the end undo in reverse: a failing step
// jumps to the label that releases what was acquired before it. A new step needs its release at
// the matching place there, and in vantrx_remove().
static int vantrx_probe(struct platform_device *pdev)
{
	struct vantrx_spi_platform_data *pdata;
	struct vantrx_dev *data;
	struct resource *mem, *dma;
	void __iomem *base;
	dma_cap_mask_t mask;
	unsigned long flags;
	bool irqs = false;
	int irq, rc, i;

	mem = platform_get_resource(pdev, IORESOURCE_MEM, 0);
	if (!mem) {
		dev_warn(&pdev->dev,
			 "%s() platform_get_resource() IORESOURCE_MEM fail\n",
			 __func__);
		return -ENXIO;
	}
	irq = platform_get_irq(pdev, 0);
	if (irq < 0) {
		dev_warn(&pdev->dev, "%s() platform_get_irq() fail (%d)\n",
			 __func__, irq);
		return irq;
	}
	dma = platform_get_resource(pdev, IORESOURCE_DMA, 0);
	if (!dma) {
		dev_warn(&pdev->dev,
			 "%s() platform_get_resource() IORESOURCE_DMA fail\n",
			 __func__);
		return -ENODEV;
	}
	// The resource's end is inclusive: 0x10044fff - 0x10044000 + 1 maps 4096 bytes.
	base = ioremap_nocache(mem->start, mem->end - mem->start + 1);
	if (!base) {
		dev_warn(&pdev->dev, "%s() ioremap_nocache() fail\n", __func__);
		return -ENOMEM;
	}

	data = kzalloc(sizeof(*data), GFP_KERNEL);
	if (!data) {
		dev_warn(&pdev->dev, "%s() kzalloc() fail\n", __func__);
		rc = -ENOMEM;
		goto err_unmap;
	}
	vantrx_data = data;
	vantrx_debug = kzalloc(sizeof(*vantrx_debug), GFP_KERNEL);
	if (!vantrx_debug) {
		dev_warn(&pdev->dev, "%s() kzalloc() fail\n", __func__);
		rc = -ENOMEM;
		goto err_free_dev;
	}

	for (i = 0; i < VANTRX_CHAN_COUNT; i++) {
		sema_init(&data->ack[i].wait, 0);
		sema_init(&data->ack[i].lock, 1);
	}
	data->pdev = pdev;
	data->mem_res = mem;
	data->dma_res = dma;
	data->ssi_base = base;
	data->ssi_irq = irq;
	data->dma_req = (u32)dma->start;
	// This is the physical address of the registers, 0x10044000, while ssi_base is the CPU's
	// mapping of them.
	data->data_port = (u32)mem->start;

	rc = vantrx_spi_init(data, pdev);
	if (rc) {
		dev_warn(&pdev->dev, "%s() vantrx_spi_init() fail\n", __func__);
		goto err_free_stats;
	}

	pdata = (struct vantrx_spi_platform_data *)pdev->dev.platform_data;
	data->pdata = pdata;
	platform_set_drvdata(pdev, data);

	rc = vantrx_gpio_init(pdata);
	if (rc) {
		dev_warn(&pdev->dev, "%s() gpio initial fail\n", __func__);
		goto err_drvdata;
	}
	vantrx_gpio_set_direction(pdata->irq_gpio, 0);
	// Switching the line to output drives it to 0, so the reset line is held low for 5 ms before
	// it is set to 1. This happens before the chip's interrupt is requested.
	vantrx_gpio_set_direction(pdata->rst_gpio, 1);
	mdelay(5);
	vantrx_gpio_set_value(pdata->rst_gpio, 1);
	vantrx_gpio_set_direction(pdata->fs_gpio, 1);
	vantrx_gpio_set_value(pdata->fs_gpio, 1);

	// With an interrupt GPIO of 0 neither interrupt is requested. Remove repeats this test, and
	// the error path uses irqs, so that free_irq is not called for an interrupt that was never
	// taken.
	if (pdata->irq_gpio != 0) {
		data->gpio_irq.gpio = pdata->irq_gpio;
		data->gpio_irq.cookie = data;
		data->gpio_irq.handler = vantrx_isr;
		rc = vantrx_gpio_interrupt_register(&data->gpio_irq);
		if (rc) {
			dev_warn(&pdev->dev, "%s() register irq fail\n",
				 __func__);
			goto err_gpio;
		}
		data->gpio_irq_num = data->gpio_irq.irq;
		rc = request_irq((unsigned int)data->ssi_irq, vantrx_spi_isr, 0,
				 "vantrx_spi_isr", data);
		if (rc) {
			dev_warn(&pdev->dev, "%s() register spi irq fail\n",
				 __func__);
			goto err_gpio_irq;
		}
		irqs = true;
	}

	data->dma_area = dma_alloc_coherent(&pdev->dev, VANTRX_DMA_AREA_SIZE,
					    &data->dma_handle,
					    GFP_KERNEL | GFP_DMA);
	if (!data->dma_area) {
		dev_warn(&pdev->dev, "%s() kzalloc() fail\n", __func__);
		rc = -ENOMEM;
		goto err_irqs;
	}
	data->dummy = dma_alloc_coherent(&pdev->dev, VANTRX_DUMMY_SIZE,
					 &data->dummy_handle, GFP_KERNEL);
	if (!data->dummy) {
		dev_warn(&pdev->dev, "%s() dummy dma_alloc_coherent() fail\n",
			 __func__);
		rc = -ENOMEM;
		goto err_area;
	}
	memset(data->dummy, 0, VANTRX_DUMMY_SIZE);

	rc = vantrx_alloc_pools(data);
	if (rc)
		goto err_dummy;

	// Both requests use the same filter. A channel handed out is exclusive, so the second request
	// cannot return the receive channel again.
	dma_cap_zero(mask);
	dma_cap_set(DMA_SLAVE, mask);
	data->rx_chan = dma_request_channel(mask, vantrx_dma_chan_filter, data);
	if (!data->rx_chan) {
		dev_warn(&pdev->dev, "%s() rx dma_request_channel() fail\n",
			 __func__);
		rc = -ENODEV;
		goto err_pools;
	}
	data->tx_chan = dma_request_channel(mask, vantrx_dma_chan_filter, data);
	if (!data->tx_chan) {
		dev_warn(&pdev->dev, "%s() tx dma_request_channel() fail\n",
			 __func__);
		rc = -ENODEV;
		goto err_rx_chan;
	}
	dev_info(&pdev->dev, "%s() dma Tx chanel:%d Rx chanel:%d\n", __func__,
		 data->tx_chan->chan_id, data->rx_chan->chan_id);

	// A lock starts at 1 and lets one holder in; the semaphores set to 0 here and below make a
	// taker sleep until another part of the driver ups them.
	sema_init(&data->reg_lock, 1);
	sema_init(&data->beacon_sem, 0);
	for (i = 0; i < VANTRX_CHAN_COUNT; i++)
		sema_init(&data->taken_sem[i], 0);
	rc = vantrx_alloc_queues(data);
	if (rc)
		goto err_tx_chan;

	sema_init(&data->flag_lock, 1);
	sema_init(&data->stop_clear_sem, 0);
	sema_init(&data->hold_sem, 0);
	sema_init(&data->sender_sleep, 0);
	sema_init(&data->request_done, 0);
	init_waitqueue_head(&data->inq);
	init_waitqueue_head(&data->video_inq);
	init_waitqueue_head(&data->audio_inq);
	init_waitqueue_head(&data->smsg_inq);
	atomic_set(&data->mgmt_count, 0);
	atomic_set(&data->video_count, 0);
	atomic_set(&data->audio_count, 0);
	atomic_set(&data->smsg_count, 0);
	data->scratch = kzalloc(VANTRX_SCRATCH_SIZE, GFP_KERNEL);
	if (!data->scratch) {
		dev_warn(&pdev->dev, "%s() kzalloc() fail\n", __func__);
		rc = -ENOMEM;
		goto err_queues;
	}
	INIT_WORK(&data->isr_work, vantrx_isr_work);
	INIT_WORK(&data->dma_done_work, vantrx_dma_done_work);
	INIT_WORK(&data->request_work, vantrx_request_work);
	// The single thread runs the works queued here one at a time and in order, so they need no
	// locking against each other, but one that blocks holds up those behind it.
	data->workqueue = create_singlethread_workqueue("vantrx_workqueue");
	if (!data->workqueue) {
		dev_warn(&pdev->dev,
			 "%s() create_singlethread_workqueue() fail\n",
			 __func__);
		rc = -ENOMEM;
		goto err_scratch;
	}

	dev_info(&pdev->dev, "%s() Data Port is 0x%x\n", __func__,
		 data->data_port);

	setup_timer(&data->stat_timer, vantrx_timer_func, data);
	// A kernel timer fires once per mod_timer(), so repeating is up to vantrx_timer_func(). The
	// beacon timer is only prepared here and not started.
	mod_timer(&data->stat_timer, jiffies + msecs_to_jiffies(1000));
	setup_timer(&data->beacon_timer,
		    vantrx_broadcast_beacon_timeout_timer_func, data);

	rc = vantrx_proc_init(data);
	if (rc)
		goto err_timers;

	vantrx_spi_init2(data);
	data->open_main = 0;
	data->open_video = 0;
	data->open_audio = 0;
	data->open_smsg = 0;
	local_irq_save(flags);
	// The handlers may queue work from this point on, so whatever they reach has to be set up
	// above.
	data->ready = 1;
	local_irq_restore(flags);

	/* The nodes come last: an open reaches the locks, queues and workqueue
	 * set up above.
	 */
	rc = vantrx_register_misc(data);
	if (rc) {
		dev_warn(&pdev->dev, "%s() misc_register() fail\n", __func__);
		goto err_ready;
	}
	return 0;

err_ready:
	// The interrupts are still requested while the workqueue below is destroyed. Clearing ready
	// first turns the handlers away, so none of them queues work on it.
	local_irq_save(flags);
	data->ready = 0;
	local_irq_restore(flags);
	vantrx_proc_exit(data);
err_timers:
	del_timer_sync(&data->beacon_timer);
	del_timer_sync(&data->stat_timer);
	destroy_workqueue(data->workqueue);
err_scratch:
	kfree(data->scratch);
err_queues:
	vantrx_free_queues(data, VANTRX_QUEUES);
err_tx_chan:
	dma_release_channel(data->tx_chan);
err_rx_chan:
	dma_release_channel(data->rx_chan);
err_pools:
	kfifo_free(&data->small_pool);
	kfifo_free(&data->big_pool);
err_dummy:
	dma_free_coherent(&pdev->dev, VANTRX_DUMMY_SIZE, data->dummy,
			  data->dummy_handle);
err_area:
	dma_free_coherent(&pdev->dev, VANTRX_DMA_AREA_SIZE, data->dma_area,
			  data->dma_handle);
err_irqs:
	// A failed request of the SSI interrupt enters one label further down and frees just the GPIO
	// interrupt.
	if (irqs)
		free_irq((unsigned int)data->ssi_irq, data);
err_gpio_irq:
	vantrx_gpio_interrupt_free(&data->gpio_irq);
err_gpio:
	vantrx_gpio_deinit(pdata);
err_drvdata:
	platform_set_drvdata(pdev, NULL);
	vantrx_spi_deinit(data);
err_free_stats:
	kfree(vantrx_debug);
	// vantrx_debug is a global that other parts of the driver read, so it must not keep pointing
	// at freed memory.
	vantrx_debug = NULL;
err_free_dev:
	kfree(data);
	vantrx_data = NULL;
err_unmap:
	iounmap(base);
	return rc;
}

/* A transfer the work left running would complete into the freed area, and
 * on 3.10 stopping the channels does not hold back a completion already
 * scheduled: the transfer in flight is let finish (it takes a few
 * milliseconds at most), and only one that does not is stopped.
 */
static void vantrx_dma_drain(struct vantrx_dev *data)
{
	// 500 / 5 gives 100 polls. The busy test comes first, so an idle engine costs no sleep.
	int steps = VANTRX_DMA_DRAIN_MS / VANTRX_DMA_POLL_MS;

	while (vantrx_spi_dma_busy(data) && steps-- > 0)
		msleep(VANTRX_DMA_POLL_MS);
	dmaengine_terminate_all(data->rx_chan);
	dmaengine_terminate_all(data->tx_chan);
	// The second wait, 50 / 5 = 10 polls, gives a completion that was already scheduled time to
	// run after the stop.
	steps = VANTRX_DMA_GRACE_MS / VANTRX_DMA_POLL_MS;
	while (vantrx_spi_dma_busy(data) && steps-- > 0)
		msleep(VANTRX_DMA_POLL_MS);
}

static int vantrx_remove(struct platform_device *pdev)
{
	struct vantrx_dev *data =
		(struct vantrx_dev *)platform_get_drvdata(pdev);
	void __iomem *base;
	unsigned long flags;
	int i;

	// The probe clears the driver data when it fails, so there is no record to take down.
	if (!data)
		return 0;
	// Kept in a local because the record is freed before the registers are unmapped.
	base = data->ssi_base;
	/* From here no open reaches the device, the interrupt work stops
	 * queueing itself again and the DMA completion queues nothing.
	 */
	vantrx_deregister_misc(data);
	local_irq_save(flags);
	data->ready = 0;
	local_irq_restore(flags);

	vantrx_proc_exit(data);
	// free_irq waits for a handler that is still running, so after both interrupts are freed no
	// handler uses the record or the workqueue.
	vantrx_gpio_interrupt_free(&data->gpio_irq);
	if (data->pdata->irq_gpio != 0)
		free_irq((unsigned int)data->ssi_irq, data);
	// del_timer_sync also waits for a running timer function, which works on the record freed
	// below.
	del_timer_sync(&data->stat_timer);
	del_timer_sync(&data->beacon_timer);
	// Works already queued are run to the end before this returns, and they may still start a DMA
	// transfer. The drain therefore has to come after it, and the queues, pools and scratch buffer
	// have to outlive both.
	destroy_workqueue(data->workqueue);
	vantrx_dma_drain(data);
	for (i = VANTRX_QUEUES - 1; i >= 0; i--)
		kfifo_free(vantrx_queue(data, i));
	kfifo_free(&data->big_pool);
	kfifo_free(&data->small_pool);
	// The channels go before the memory they transfer to and from.
	dma_release_channel(data->tx_chan);
	dma_release_channel(data->rx_chan);
	dma_free_coherent(&pdev->dev, VANTRX_DUMMY_SIZE, data->dummy,
			  data->dummy_handle);
	dma_free_coherent(&pdev->dev, VANTRX_DMA_AREA_SIZE, data->dma_area,
			  data->dma_handle);
	vantrx_gpio_deinit(data->pdata);
	vantrx_spi_deinit(data);
	platform_set_drvdata(pdev, NULL);
	kfree(vantrx_debug);
	vantrx_debug = NULL;
	kfree(data->scratch);
	kfree(data);
	vantrx_data = NULL;
	iounmap(base);
	return 0;
}

/* No sysfs bind and unbind files: the device record and the semaphores that
 * ioctls sleep on must not go while a node is open, and the module's use
 * count keeps remove away until the last node is closed.
 */
static struct platform_driver vantrx_driver = {
	.probe = vantrx_probe,
	.remove = vantrx_remove,
	.driver = {
		.name = VANTRX_NAME,
		.owner = THIS_MODULE,
		.suppress_bind_attrs = true,
	},
};

// The device is registered first, so registering the driver finds it and runs the probe at once. A
// probe that fails does not fail platform_driver_register(): the module then stays loaded without
// device nodes.
static int __init vantrx_init(void)
{
	int rc;

	rc = platform_device_register(&vantrx_device);
	if (rc) {
		// A failed registration still leaves a reference on the device, which has to be dropped
		// with a put rather than an unregister.
		platform_device_put(&vantrx_device);
		return rc;
	}
	rc = platform_driver_register(&vantrx_driver);
	if (rc)
		platform_device_unregister(&vantrx_device);
	return rc;
}

static void __exit vantrx_exit(void)
{
	// Unregistering the driver runs vantrx_remove(), which still needs the platform device, so the
	// device goes second.
	platform_driver_unregister(&vantrx_driver);
	platform_device_unregister(&vantrx_device);
}

module_init(vantrx_init);
module_exit(vantrx_exit);
MODULE_LICENSE("GPL");
MODULE_ALIAS("Platform:vantrx_spi");
