/* SPDX-License-Identifier: GPL-2.0-or-later */
/* The SoC's SSI1 controller as SPI master to the transceiver chip: set-up,
 * frame preparation, programmed and DMA transfers, and the chip's register
 * frames (lower MAC directly; baseband, RF and PMU banks through their
 * indirect ports). Callers run in process context (ioctl or the workqueue).
 */
#ifndef VANTRX_SSP_H
#define VANTRX_SSP_H

#include "vantrx_dev.h"

/* Controller registers (offsets from the mapped base). */
#define SSI_DR 0x00
#define SSI_CR0 0x04
#define SSI_CR1 0x08
#define SSI_SR 0x0C
#define SSI_GR 0x18

#define SSI_CR0_DISREV (1u << 0) /* receive disable */
#define SSI_CR0_TFLUSH (1u << 1)
#define SSI_CR0_RFLUSH (1u << 2)
#define SSI_CR0_EACLRUN (1u << 7)
#define SSI_CR0_BIT10 (1u << 10)
#define SSI_CR0_RIE (1u << 11) /* receive-overrun interrupt */
#define SSI_CR0_INTR_MASK (0xFu << 11)
#define SSI_CR0_SSIE (1u << 15)
#define SSI_CR0_BITS16_19 (0xFu << 16)
#define SSI_CR1_PHA (1u << 0)
#define SSI_CR1_POL (1u << 1)
#define SSI_CR1_FLEN_SHIFT 3
#define SSI_CR1_FLEN_MASK (0x1Fu << 3)
#define SSI_CR1_RTRIG_SHIFT 8
#define SSI_CR1_RTRIG_MASK (0xFu << 8)
#define SSI_CR1_TTRIG_SHIFT 16
#define SSI_CR1_TTRIG_MASK (0xFu << 16)
#define SSI_CR1_UNFIN (1u << 23) /* transfer enable */
#define SSI_SR_RFHF (1u << 0) /* receive overrun */
#define SSI_SR_TFHE (1u << 1) /* transmit underrun */
#define SSI_SR_RFE (1u << 4) /* receive FIFO empty */
#define SSI_SR_TFF (1u << 5) /* transmit FIFO full */
#define SSI_SR_RFIFO_NUM(sr) (((sr) >> 8) & 0xFFu)

#define VANTRX_SSI_MAX_HZ 50000000u /* the chip's SPI clock limit */
#define VANTRX_PIO_CHUNK 128
#define VANTRX_RX_POLLS 10000
#define VANTRX_DMA_IDLE_POLL_MS 1
#define VANTRX_CGU_CLKGR 0x10000074u /* SoC clock-management register */

/* Chip register ports. */
#define VANTRX_REG_READ 0x80
#define VANTRX_LMAC_TX_FIFO 0x1F /* the chip's TX FIFO port */
#define VANTRX_LMAC_RX_FIFO 0x20 /* read as 0xA0: the RX FIFO port */
#define VANTRX_BB_WADDR 0x0E
#define VANTRX_BB_RADDR 0x0F
#define VANTRX_BB_DATA 0x10
#define VANTRX_RF_WADDR 0x22
#define VANTRX_RF_RADDR 0x23
#define VANTRX_RF_DATA 0x24
#define VANTRX_PMU_ADDR 0x32
#define VANTRX_PMU_DATA 0x33
#define VANTRX_RF_SETTLE_US 20
#define VANTRX_PMU_SETTLE_US 10
#define VANTRX_REG_MAX_LEN 4

/* The clock divider for a working clock: (clock / 2) / 50 MHz, minus 1 when
 * that is not 0.
 */
u32 vantrx_spi_clock_divider(unsigned long working_clk);

int vantrx_spi_init(struct vantrx_dev *data, struct platform_device *pdev);
void vantrx_spi_init2(struct vantrx_dev *data);
void vantrx_spi_deinit(struct vantrx_dev *data);

void vantrx_spi_enable(struct vantrx_dev *data);
void vantrx_spi_disable(struct vantrx_dev *data);
void vantrx_spi_clear_fifo(struct vantrx_dev *data);
void vantrx_spi_disable_intr(struct vantrx_dev *data);
void vantrx_spi_enable_receive(struct vantrx_dev *data);
void vantrx_spi_clear_errors(struct vantrx_dev *data);
void vantrx_spi_set_fifo_trigger(struct vantrx_dev *data, u32 tx_level,
				 u32 rx_level);
void vantrx_spi_set_bits_per_word(struct vantrx_dev *data, u32 bits);
void vantrx_spi_master_setup_mode(struct vantrx_dev *data, u32 mode);
int vantrx_spi_check_overrun(struct vantrx_dev *data);
void vantrx_spi_dump_register(struct vantrx_dev *data);
void vantrx_spi_fifo_threshold_disable(struct vantrx_dev *data);

void vantrx_spi_cs_low(struct vantrx_dev *data);
void vantrx_spi_cs_high(struct vantrx_dev *data);

/* Frame preparation: interrupts off, flush, receive on, clear errors, FIFO
 * triggers 8/104, enable. The caller then selects the chip.
 */
void vantrx_spi_prepare(struct vantrx_dev *data);
/* End of a programmed frame: chip select high, disable, clear errors. */
void vantrx_spi_frame_end(struct vantrx_dev *data);
/* End of a DMA frame (from the completion callback): FIFO thresholds off,
 * chip select high, disable, clear errors and FIFOs.
 */
void vantrx_spi_dma_frame_end(struct vantrx_dev *data);

/* Programmed full-duplex transfer of len bytes (tx or rx may be NULL). 0. */
int vantrx_spi_read_write(struct vantrx_dev *data, const u8 *tx, u8 *rx,
			  u32 len);
/* Starts a DMA transfer of len bytes: a transmit (tx inside the DMA area,
 * received bytes into the dummy buffer) or a receive (rx inside the DMA area,
 * the dummy buffer sent). callback(data) runs on completion. 0, or -EINVAL for
 * a buffer outside the DMA area or a length the dummy buffer cannot mirror.
 */
int vantrx_spi_read_write_dma(struct vantrx_dev *data, const u8 *tx, u8 *rx,
			      u32 len, dma_async_tx_callback callback);

/* Register frames. len is 1 to 4: other lengths are refused (the write does
 * nothing, the read returns 0).
 */
void vantrx_spi_set_vantrx_register(struct vantrx_dev *data, u8 reg, u32 value,
				    u32 len);
u32 vantrx_spi_get_vantrx_register(struct vantrx_dev *data, u8 reg, u32 len);
void vantrx_spi_set_baseband_register(struct vantrx_dev *data, u8 addr,
				      u32 value, u32 len);
u32 vantrx_spi_get_baseband_register(struct vantrx_dev *data, u8 addr, u32 len);
void vantrx_spi_set_rf_register(struct vantrx_dev *data, u8 addr, u32 value,
				u32 len);
u32 vantrx_spi_get_rf_register(struct vantrx_dev *data, u8 addr, u32 len);
void vantrx_spi_set_pmu_register(struct vantrx_dev *data, u8 addr, u32 value,
				 u32 len);
u32 vantrx_spi_get_pmu_register(struct vantrx_dev *data, u8 addr, u32 len);

/* True while a DMA transfer is submitted and its completion callback has not
 * ended (the callback's tear-down of the frame included).
 */
bool vantrx_spi_dma_busy(struct vantrx_dev *data);
/* Sleeps until no DMA transfer is in flight, so a new frame cannot be
 * prepared under one still running or torn down under the completion of the
 * last: 0, or -ERESTARTSYS when a signal ended the wait.
 */
int vantrx_spi_dma_wait_idle(struct vantrx_dev *data);

/* True when the channel serves the device's DMA request type. */
bool vantrx_dma_chan_filter(struct dma_chan *chan, void *param);

#endif
