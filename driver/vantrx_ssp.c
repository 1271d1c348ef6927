// SPDX-License-Identifier: GPL-2.0-or-later
/* SSI1 controller set-up, frame preparation, programmed and DMA transfers. */
#include <linux/delay.h>
#include <linux/dma-mapping.h>
#include <linux/gpio.h>
#include <linux/io.h>
#include <linux/irqflags.h>
#include <linux/sched.h>
#include <mach/jzdma.h>
#include <soc/gpio.h>

#include "vantrx_ssp.h"

// Runs the SSI controller as SPI master through read-modify-write helpers on its mapped registers.
// vantrx_spi_init brings up clocks and controller; a programmed frame then goes through
// vantrx_spi_prepare, chip select low, vantrx_spi_read_write and vantrx_spi_frame_end. A DMA
// transfer returns at once and ends in a callback, with dma_busy marking it as in flight.
// Registers, FIFOs and chip select are shared by all frames and nothing here locks them, so
// callers must keep frames from overlapping.
static inline u32 ssi_read(struct vantrx_dev *data, u32 reg)
{
	return readl((u8 __iomem *)data->ssi_base + reg);
}
static inline void ssi_write(struct vantrx_dev *data, u32 reg, u32 value)
{
	writel(value, (u8 __iomem *)data->ssi_base + reg);
}
// The clear mask is applied before the set mask, so a bit in both ends up as 1. Read and write are
// separate accesses without a lock: a change made to the register between them is lost.
static inline void ssi_update(struct vantrx_dev *data, u32 reg, u32 clear,
			      u32 set)
{
	ssi_write(data, reg, (ssi_read(data, reg) & ~clear) | set);
}

/* Trigger fields of control 1 (levels / 8). */
static void ssi_set_trigger_fields(struct vantrx_dev *data, u32 tx_field,
				   u32 rx_field)
{
	ssi_update(data, SSI_CR1, SSI_CR1_TTRIG_MASK | SSI_CR1_RTRIG_MASK,
		   ((tx_field << SSI_CR1_TTRIG_SHIFT) & SSI_CR1_TTRIG_MASK) |
			   ((rx_field << SSI_CR1_RTRIG_SHIFT) &
			    SSI_CR1_RTRIG_MASK));
}

// 200 MHz gives 100 / 50 = 2 and so 1; 100 MHz gives 1 and so 0. Below 100 MHz the quotient is
// already 0 and stays so, since subtracting 1 would wrap the unsigned value.
u32 vantrx_spi_clock_divider(unsigned long working_clk)
{
	u32 div = (u32)((working_clk / 2) / VANTRX_SSI_MAX_HZ);

	return div != 0 ? div - 1 : 0;
}

void vantrx_spi_enable(struct vantrx_dev *data)
{
	ssi_update(data, SSI_CR1, 0, SSI_CR1_UNFIN);
}
void vantrx_spi_disable(struct vantrx_dev *data)
{
	ssi_update(data, SSI_CR1, SSI_CR1_UNFIN, 0);
}
void vantrx_spi_clear_fifo(struct vantrx_dev *data)
{
	ssi_update(data, SSI_CR0, 0, SSI_CR0_TFLUSH | SSI_CR0_RFLUSH);
}
void vantrx_spi_disable_intr(struct vantrx_dev *data)
{
	ssi_update(data, SSI_CR0, SSI_CR0_INTR_MASK, 0);
}
void vantrx_spi_enable_receive(struct vantrx_dev *data)
{
	ssi_update(data, SSI_CR0, SSI_CR0_DISREV, 0);
}
void vantrx_spi_clear_errors(struct vantrx_dev *data)
{
	ssi_update(data, SSI_SR, SSI_SR_RFHF | SSI_SR_TFHE, 0);
}

// The register holds levels in units of 8: 8 becomes 1 and 104 becomes 13. Other levels are
// rounded down.
void vantrx_spi_set_fifo_trigger(struct vantrx_dev *data, u32 tx_level,
				 u32 rx_level)
{
	ssi_set_trigger_fields(data, tx_level / 8, rx_level / 8);
}

// The field stores the length minus 2: 8 bits gives 6, which shifted by 3 is the 0x30 written by
// vantrx_spi_master_setup_mode.
void vantrx_spi_set_bits_per_word(struct vantrx_dev *data, u32 bits)
{
	ssi_update(data, SSI_CR1, SSI_CR1_FLEN_MASK,
		   ((bits - 2) << SSI_CR1_FLEN_SHIFT) & SSI_CR1_FLEN_MASK);
}

void vantrx_spi_master_setup_mode(struct vantrx_dev *data, u32 mode)
{
	ssi_update(data, SSI_CR0, SSI_CR0_BIT10 | (1u << 18) | (1u << 19),
		   SSI_CR0_BITS16_19);
	ssi_update(data, SSI_CR1,
		   SSI_CR1_PHA | SSI_CR1_POL | SSI_CR1_FLEN_MASK | (3u << 20) |
			   (0xFu << 26),
		   (mode & (SSI_CR1_POL | SSI_CR1_PHA)) | 0x30);
}

// Reports an overrun only while its interrupt is enabled: vantrx_spi_read_write_dma turns that on,
// vantrx_spi_prepare turns it off.
int vantrx_spi_check_overrun(struct vantrx_dev *data)
{
	return (ssi_read(data, SSI_CR0) & SSI_CR0_RIE) &&
	       (ssi_read(data, SSI_SR) & SSI_SR_RFHF);
}

void vantrx_spi_dump_register(struct vantrx_dev *data)
{
	dev_info(&data->pdev->dev, "%s() cr0 = 0x%x, cr1 = 0x%x, gr = 0x%x\n",
		 "vantrx_spi_dump_register", ssi_read(data, SSI_CR0),
		 ssi_read(data, SSI_CR1), ssi_read(data, SSI_GR));
}

void vantrx_spi_fifo_threshold_disable(struct vantrx_dev *data)
{
}

void vantrx_spi_cs_low(struct vantrx_dev *data)
{
	gpio_set_value(data->pdata->fs_gpio, 0);
}
void vantrx_spi_cs_high(struct vantrx_dev *data)
{
	gpio_set_value(data->pdata->fs_gpio, 1);
}

int vantrx_spi_init(struct vantrx_dev *data, struct platform_device *pdev)
{
	unsigned long working_clk;
	void __iomem *clkgr;

	jzgpio_set_func(GPIO_PORT_B, GPIO_FUNC_2, 1UL << 29);
	jzgpio_set_func(GPIO_PORT_B, GPIO_FUNC_2, 1UL << 28);
	jzgpio_set_func(GPIO_PORT_B, GPIO_FUNC_2, 1UL << 27);
	jzgpio_set_func(GPIO_PORT_B, GPIO_OUTPUT1, 1UL << 30);

	data->clk_cgu = clk_get(&pdev->dev, "cgu_ssi");
	if (IS_ERR(data->clk_cgu)) {
		int err = (int)PTR_ERR(data->clk_cgu);

		dev_warn(&pdev->dev, "clk_get() cgu_ssi fail\n");
		// NULL instead of the error pointer, so that vantrx_spi_deinit does not put it.
		data->clk_cgu = NULL;
		return err;
	}
	if (!data->clk_cgu_on && clk_enable(data->clk_cgu) == 0)
		data->clk_cgu_on = 1;
	working_clk = clk_get_rate(data->clk_cgu);

	data->clk_ssi = clk_get(&pdev->dev, "ssi1");
	if (IS_ERR(data->clk_ssi)) {
		int err = (int)PTR_ERR(data->clk_ssi);

		dev_warn(&pdev->dev, "clk_get() ssi1 fail\n");
		data->clk_ssi = NULL;
		if (data->clk_cgu_on)
			clk_disable(data->clk_cgu);
		data->clk_cgu_on = 0;
		clk_put(data->clk_cgu);
		data->clk_cgu = NULL;
		return err;
	}

	// CKSEG1ADDR gives the uncached kernel address of a physical register, so no ioremap is
	// needed. The read keeps the other bits of this SoC-wide register.
	clkgr = (void __iomem *)CKSEG1ADDR(VANTRX_CGU_CLKGR);
	writel(readl(clkgr) | (1u << 29), clkgr);

	dev_info(&pdev->dev, "%s() working_clk = %u\n", "vantrx_spi_init",
		 (unsigned int)working_clk);
	if (!data->clk_ssi_on && clk_enable(data->clk_ssi) == 0)
		data->clk_ssi_on = 1;

	// The controller stays off while it is configured; SSIE is set again as the last step.
	ssi_update(data, SSI_CR0, SSI_CR0_SSIE, 0);
	// These are raw field values, not levels: 1 and 14 stand for 8 and 112.
	ssi_set_trigger_fields(data, 1, 14);
	vantrx_spi_disable_intr(data);
	ssi_update(data, SSI_CR0, 0, SSI_CR0_DISREV);
	vantrx_spi_clear_fifo(data);

	vantrx_spi_master_setup_mode(data, 0);
	ssi_write(data, SSI_GR,
		  vantrx_spi_clock_divider(working_clk) & 0xFFFFu);

	vantrx_spi_set_bits_per_word(data, 8);
	ssi_update(data, SSI_CR0, 0, SSI_CR0_EACLRUN);
	vantrx_spi_clear_errors(data);
	ssi_update(data, SSI_CR0, 0, SSI_CR0_SSIE);

	vantrx_spi_dump_register(data);
	dev_info(&pdev->dev, "%s() SPI Controller at 0x%08x (irq %d)\n",
		 "vantrx_spi_init", (u32)data->mem_res->start, data->ssi_irq);
	return 0;
}

void vantrx_spi_init2(struct vantrx_dev *data)
{
}

// Each clock is disabled only if its flag says it was enabled, and before its reference is put.
// Flags and pointers are then reset, so a second call finds nothing to do.
void vantrx_spi_deinit(struct vantrx_dev *data)
{
	if (data->clk_ssi_on)
		clk_disable(data->clk_ssi);
	if (data->clk_cgu_on)
		clk_disable(data->clk_cgu);
	data->clk_ssi_on = 0;
	data->clk_cgu_on = 0;
	if (data->clk_ssi)
		clk_put(data->clk_ssi);
	if (data->clk_cgu)
		clk_put(data->clk_cgu);
	data->clk_ssi = NULL;
	data->clk_cgu = NULL;
}

// Enabling comes last, so the frame starts with empty FIFOs and no old error bits.
void vantrx_spi_prepare(struct vantrx_dev *data)
{
	vantrx_spi_disable_intr(data);
	vantrx_spi_clear_fifo(data);
	vantrx_spi_enable_receive(data);
	vantrx_spi_clear_errors(data);
	vantrx_spi_set_fifo_trigger(data, 8, 104);
	vantrx_spi_enable(data);
}

void vantrx_spi_frame_end(struct vantrx_dev *data)
{
	vantrx_spi_cs_high(data);
	vantrx_spi_disable(data);
	vantrx_spi_clear_errors(data);
}

void vantrx_spi_dma_frame_end(struct vantrx_dev *data)
{
	vantrx_spi_fifo_threshold_disable(data);
	vantrx_spi_cs_high(data);
	vantrx_spi_disable(data);
	vantrx_spi_clear_errors(data);
	vantrx_spi_clear_fifo(data);
}

// Works in rounds: queue up to 128 bytes or until the transmit FIFO is full, then read back as
// many. If the FIFO never fills, 300 bytes go as 128, 128 and 44. Received bytes are taken out
// even without rx, so they cannot pile up in the FIFO.
int vantrx_spi_read_write(struct vantrx_dev *data, const u8 *tx, u8 *rx,
			  u32 len)
{
	while (len > 0) {
		u32 n = 0, i;

		while (n < len && n < VANTRX_PIO_CHUNK) {
			if (ssi_read(data, SSI_SR) & SSI_SR_TFF)
				break;
			ssi_write(data, SSI_DR, tx ? tx[n] : 0);
			n++;
		}
		for (i = 0; i < n; i++) {
			int polls = 0;
			u32 v;

			// The bound keeps a byte that never arrives from hanging the loop; the data register
			// is read in either case.
			while ((ssi_read(data, SSI_SR) & SSI_SR_RFE) &&
			       polls < VANTRX_RX_POLLS)
				polls++;
			v = ssi_read(data, SSI_DR);
			if (rx)
				rx[i] = (u8)v;
		}
		if (tx)
			tx += n;
		if (rx)
			rx += n;
		len -= n;
	}
	return 0;
}

/* The DMA address of a buffer inside the DMA area, or 0. */
static dma_addr_t area_dma_addr(struct vantrx_dev *data, const u8 *buf, u32 len)
{
	// The whole range must lie inside the area, though it may end exactly at its end. The 0
	// returned otherwise makes the caller refuse the transfer.
	if (!data->dma_area || buf < data->dma_area ||
	    buf + len > data->dma_area + VANTRX_DMA_AREA_SIZE)
		return 0;
	return data->dma_handle + (dma_addr_t)(buf - data->dma_area);
}

int vantrx_spi_read_write_dma(struct vantrx_dev *data, const u8 *tx, u8 *rx,
			      u32 len, dma_async_tx_callback callback)
{
	struct dma_async_tx_descriptor *rx_desc, *tx_desc;
	dma_addr_t tx_addr, rx_addr;

	/* Both channels always run; the side without a buffer uses the dummy
	 * buffer, which bounds the length.
	 */
	if (len == 0 || len > VANTRX_DUMMY_SIZE || (tx == NULL) == (rx == NULL))
		return -EINVAL;
	if (tx) {
		tx_addr = area_dma_addr(data, tx, len);
		rx_addr = data->dummy_handle;
	} else {
		rx_addr = area_dma_addr(data, rx, len);
		tx_addr = data->dummy_handle;
	}
	if (tx_addr == 0 || rx_addr == 0)
		return -EINVAL;

	data->rx_config.direction = DMA_DEV_TO_MEM;
	// The DMA engine needs the physical address of the data register, hence the resource start and
	// not the mapped ssi_base.
	data->rx_config.src_addr = data->mem_res->start + SSI_DR;
	data->rx_config.src_addr_width = DMA_SLAVE_BUSWIDTH_1_BYTE;
	data->rx_config.dst_addr_width = DMA_SLAVE_BUSWIDTH_1_BYTE;
	data->rx_config.src_maxburst = 64;
	data->rx_config.dst_maxburst = 1;
	data->rx_config.device_fc = false;
	dmaengine_slave_config(data->rx_chan, &data->rx_config);

	data->tx_config.direction = DMA_MEM_TO_DEV;
	data->tx_config.dst_addr = data->mem_res->start + SSI_DR;
	data->tx_config.src_addr_width = DMA_SLAVE_BUSWIDTH_1_BYTE;
	data->tx_config.dst_addr_width = DMA_SLAVE_BUSWIDTH_1_BYTE;
	data->tx_config.src_maxburst = 1;
	data->tx_config.dst_maxburst = 64;
	data->tx_config.device_fc = false;
	dmaengine_slave_config(data->tx_chan, &data->tx_config);

	sg_init_table(&data->rx_sg, 1);
	sg_dma_address(&data->rx_sg) = rx_addr;
	sg_dma_len(&data->rx_sg) = len;
	sg_init_table(&data->tx_sg, 1);
	sg_dma_address(&data->tx_sg) = tx_addr;
	sg_dma_len(&data->tx_sg) = len;

	// Only the receive side asks for a completion interrupt: the last byte comes in after the last
	// one has left the transmit FIFO, so its arrival ends both directions.
	rx_desc = dmaengine_prep_slave_sg(data->rx_chan, &data->rx_sg, 1,
					  DMA_DEV_TO_MEM,
					  DMA_PREP_INTERRUPT | DMA_CTRL_ACK);
	if (!rx_desc)
		return -ENOMEM;
	tx_desc = dmaengine_prep_slave_sg(data->tx_chan, &data->tx_sg, 1,
					  DMA_MEM_TO_DEV, DMA_CTRL_ACK);
	if (!tx_desc) {
		// Drops the receive descriptor already prepared, so that it is not left behind on the
		// channel.
		dmaengine_terminate_all(data->rx_chan);
		return -ENOMEM;
	}
	rx_desc->callback = callback;
	rx_desc->callback_param = data;
	tx_desc->callback = NULL;
	tx_desc->callback_param = NULL;

	// A transmit sets the controller up here, much as vantrx_spi_prepare does. A receive continues
	// a frame that the caller has already prepared and whose head it has read, so only the
	// triggers change.
	if (tx) {
		vantrx_spi_disable_intr(data);
		vantrx_spi_clear_fifo(data);
		vantrx_spi_enable_receive(data);
		vantrx_spi_clear_errors(data);
		ssi_set_trigger_fields(data, 1, 0);
		vantrx_spi_enable(data);
	} else {
		ssi_set_trigger_fields(data, 1, 0);
	}
	ssi_update(data, SSI_CR0, 0, SSI_CR0_RIE);

	// Set before the channels start, because the completion may run at once; set later, the flag
	// could stay up after the transfer has ended.
	data->dma_busy = 1;
	dmaengine_submit(rx_desc);
	dmaengine_submit(tx_desc);
	// Receive is started first: sending drives the clock, so bytes come in as soon as the transmit
	// channel runs.
	dma_async_issue_pending(data->rx_chan);
	dma_async_issue_pending(data->tx_chan);
	return 0;
}

bool vantrx_spi_dma_busy(struct vantrx_dev *data)
{
	unsigned long flags;
	bool busy;

	local_irq_save(flags);
	busy = data->dma_busy != 0;
	local_irq_restore(flags);
	return busy;
}

int vantrx_spi_dma_wait_idle(struct vantrx_dev *data)
{
	while (vantrx_spi_dma_busy(data)) {
		// Without this check a pending signal would make the loop spin, as msleep_interruptible
		// then returns at once.
		if (signal_pending(current))
			return -ERESTARTSYS;
		msleep_interruptible(VANTRX_DMA_IDLE_POLL_MS);
	}
	return 0;
}

// The dmaengine core calls this for candidate channels during a channel request; param must be the
// device record, with dma_req already set.
bool vantrx_dma_chan_filter(struct dma_chan *chan, void *param)
{
	struct vantrx_dev *data = (struct vantrx_dev *)param;

	return to_jzdma_chan(chan)->type == (int)data->dma_req;
}
