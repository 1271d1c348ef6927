// SPDX-License-Identifier: GPL-2.0-or-later
/* The chip's register frames: lower-MAC registers directly, the baseband, RF
 * and PMU banks through their indirect ports.
 */
#include <linux/delay.h>

#include "vantrx_ssp.h"

// Builds register accesses in two layers. The lower one sends a register byte and 1 to 4 value
// bytes, lowest first, within one chip-select frame. The bank layer uses it twice, first for the
// address and then for the value, and the public bank functions only choose ports and settling
// time. Nothing here locks or waits for DMA, so callers must keep other frames away, also between
// the two halves of a bank access.
static bool len_ok(u32 len)
{
	return len >= 1 && len <= VANTRX_REG_MAX_LEN;
}

void vantrx_spi_set_vantrx_register(struct vantrx_dev *data, u8 reg, u32 value,
				    u32 len)
{
	u32 i;

	if (!len_ok(len))
		return;
	// scratch belongs to the device, so two writes must not overlap. Value 0x1234 with len 2 is
	// sent as reg, 0x34, 0x12.
	data->scratch[0] = reg;
	for (i = 0; i < len; i++)
		data->scratch[1 + i] = (u8)(value >> (8 * i));
	vantrx_spi_prepare(data);
	vantrx_spi_cs_low(data);
	vantrx_spi_read_write(data, data->scratch, NULL, len + 1);
	vantrx_spi_frame_end(data);
}

u32 vantrx_spi_get_vantrx_register(struct vantrx_dev *data, u8 reg, u32 len)
{
	u8 tx[1 + VANTRX_REG_MAX_LEN] = { 0 };
	u8 rx[1 + VANTRX_REG_MAX_LEN] = { 0 };
	u32 value = 0, i;

	if (!len_ok(len))
		return 0;
	// Bit 7 marks a read: register 0x10 goes out as 0x90. The zeros after it only clock the answer
	// in.
	tx[0] = reg | VANTRX_REG_READ;
	vantrx_spi_prepare(data);
	vantrx_spi_cs_low(data);
	vantrx_spi_read_write(data, tx, rx, len + 1);
	// rx[0] came in while the register byte went out and holds no data.
	for (i = 0; i < len; i++)
		value |= (u32)rx[1 + i] << (8 * i);
	vantrx_spi_frame_end(data);
	return value;
}

/* A bank behind an indirect port: the register's address goes to addr_reg,
 * its value through data_reg; the RF and PMU banks need time to settle
 * between the two.
 */
static void bank_set(struct vantrx_dev *data, u8 addr_reg, u8 data_reg, u8 addr,
		     u32 value, u32 len, unsigned int settle_us)
{
	// Checked before the address frame, so a refused length sends nothing at all.
	if (!len_ok(len))
		return;
	vantrx_spi_set_vantrx_register(data, addr_reg, addr, 1);
	vantrx_spi_set_vantrx_register(data, data_reg, value, len);
	// Here the wait follows the value, so the bank has settled on return; bank_get waits between
	// address and value.
	if (settle_us)
		udelay(settle_us);
}

static u32 bank_get(struct vantrx_dev *data, u8 addr_reg, u8 data_reg, u8 addr,
		    u32 len, unsigned int settle_us)
{
	if (!len_ok(len))
		return 0;
	vantrx_spi_set_vantrx_register(data, addr_reg, addr, 1);
	if (settle_us)
		udelay(settle_us);
	return vantrx_spi_get_vantrx_register(data, data_reg, len);
}

void vantrx_spi_set_baseband_register(struct vantrx_dev *data, u8 addr,
				      u32 value, u32 len)
{
	bank_set(data, VANTRX_BB_WADDR, VANTRX_BB_DATA, addr, value, len, 0);
}

u32 vantrx_spi_get_baseband_register(struct vantrx_dev *data, u8 addr, u32 len)
{
	return bank_get(data, VANTRX_BB_RADDR, VANTRX_BB_DATA, addr, len, 0);
}

void vantrx_spi_set_rf_register(struct vantrx_dev *data, u8 addr, u32 value,
				u32 len)
{
	bank_set(data, VANTRX_RF_WADDR, VANTRX_RF_DATA, addr, value, len,
		 VANTRX_RF_SETTLE_US);
}

u32 vantrx_spi_get_rf_register(struct vantrx_dev *data, u8 addr, u32 len)
{
	return bank_get(data, VANTRX_RF_RADDR, VANTRX_RF_DATA, addr, len,
			VANTRX_RF_SETTLE_US);
}

void vantrx_spi_set_pmu_register(struct vantrx_dev *data, u8 addr, u32 value,
				 u32 len)
{
	bank_set(data, VANTRX_PMU_ADDR, VANTRX_PMU_DATA, addr, value, len,
		 VANTRX_PMU_SETTLE_US);
}

u32 vantrx_spi_get_pmu_register(struct vantrx_dev *data, u8 addr, u32 len)
{
	return bank_get(data, VANTRX_PMU_ADDR, VANTRX_PMU_DATA, addr, len,
			VANTRX_PMU_SETTLE_US);
}
