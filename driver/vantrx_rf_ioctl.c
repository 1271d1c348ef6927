// SPDX-License-Identifier: GPL-2.0-or-later
/* The ioctl codes of the four nodes: routing between the main node and the
 * channel nodes, register access, reset, controller and line control,
 * time stamps and the test codes. Packet codes go to the transfer engine.
 */
#include <linux/gpio.h>
#include <linux/irqflags.h>
#include <linux/jiffies.h>
#include <linux/semaphore.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "vantrx_isr_log.h"
#include "vantrx_request.h"
#include "vantrx_rf.h"
#include "vantrx_ssp.h"
#include "vantrx_xfer.h"

enum vantrx_code_kind {
	VANTRX_KIND_NONE,
	VANTRX_KIND_TX,
	VANTRX_KIND_RX,
	VANTRX_KIND_ACK
};

/* The kind and channel of a packet code; VANTRX_KIND_NONE for other codes. */
static enum vantrx_code_kind packet_code(unsigned int cmd, int *chan)
{
	switch (cmd) {
	case VANTRX_IOC_TX_MGMT:
		*chan = VANTRX_CHAN_MGMT;
		return VANTRX_KIND_TX;
	case VANTRX_IOC_TX_SMSG:
		*chan = VANTRX_CHAN_SMSG;
		return VANTRX_KIND_TX;
	case VANTRX_IOC_TX_VIDEO:
		*chan = VANTRX_CHAN_VIDEO;
		return VANTRX_KIND_TX;
	case VANTRX_IOC_TX_AUDIO:
		*chan = VANTRX_CHAN_AUDIO;
		return VANTRX_KIND_TX;
	case VANTRX_IOC_RX_MGMT:
		*chan = VANTRX_CHAN_MGMT;
		return VANTRX_KIND_RX;
	case VANTRX_IOC_RX_SMSG:
		*chan = VANTRX_CHAN_SMSG;
		return VANTRX_KIND_RX;
	case VANTRX_IOC_RX_VIDEO:
		*chan = VANTRX_CHAN_VIDEO;
		return VANTRX_KIND_RX;
	case VANTRX_IOC_RX_AUDIO:
		*chan = VANTRX_CHAN_AUDIO;
		return VANTRX_KIND_RX;
	case VANTRX_IOC_ACK_MGMT:
		*chan = VANTRX_CHAN_MGMT;
		return VANTRX_KIND_ACK;
	case VANTRX_IOC_ACK_SMSG:
		*chan = VANTRX_CHAN_SMSG;
		return VANTRX_KIND_ACK;
	case VANTRX_IOC_ACK_VIDEO:
		*chan = VANTRX_CHAN_VIDEO;
		return VANTRX_KIND_ACK;
	case VANTRX_IOC_ACK_AUDIO:
		*chan = VANTRX_CHAN_AUDIO;
		return VANTRX_KIND_ACK;
	default:
		return VANTRX_KIND_NONE;
	}
}

static bool arg_ok(unsigned int cmd, unsigned long arg)
{
	return access_ok(VERIFY_WRITE, (void __user *)arg,
			 VANTRX_IOC_SIZE(cmd)) != 0;
}

static bool own_node_open(struct vantrx_dev *data, int chan)
{
	switch (chan) {
	case VANTRX_CHAN_VIDEO:
		return data->video_own != 0;
	case VANTRX_CHAN_AUDIO:
		return data->audio_own != 0;
	case VANTRX_CHAN_SMSG:
		return data->smsg_own != 0;
	default:
		return false;
	}
}

#ifdef VANTRX_V015
static bool interrupted(long rc)
{
	return rc == -ERESTARTSYS || rc == -EINTR;
}
#endif

/* Transmit, receive and ack-list codes: the record is copied in, the engine
 * runs, and the record is copied back whatever the result.
 */
static long packet_ioctl(struct vantrx_dev *data, enum vantrx_code_kind kind,
			 int chan, unsigned long arg)
{
	void __user *uarg = (void __user *)arg;
	long rc = 0;

	if (kind == VANTRX_KIND_TX) {
		struct vantrx_tx_desc desc;

		if (copy_from_user(&desc, uarg, sizeof(desc)))
			return -EFAULT;
		rc = vantrx_set_transmit_tx(data, chan, &desc);
		if (rc == -1)
			rc = -EFAULT;
		if (copy_to_user(uarg, &desc, sizeof(desc)))
			return -EFAULT;
#ifdef VANTRX_V015
		/* The send's outcome is only in the descriptor; a signal
		 * still ends the call as a signal does.
		 */
		if (!interrupted(rc))
			rc = 0;
#endif
	} else if (kind == VANTRX_KIND_RX) {
		struct vantrx_rx_desc desc;

		if (copy_from_user(&desc, uarg, sizeof(desc)))
			return -EFAULT;
		if (chan == VANTRX_CHAN_MGMT && data->rx_fault) {
			/* The chip announced a packet without payload:
			 * management fails until a reset.
			 */
			atomic_set(&data->mgmt_count, 0);
			rc = -EIO;
		} else {
			rc = vantrx_get_receive_rx(data, chan, &desc);
		}
		if (rc == -1)
			rc = -EFAULT;
#ifdef VANTRX_V015
		/* Any failure, a time-out too, is -EFAULT; timed_out tells
		 * which. A signal still ends the call as a signal does.
		 */
		if (rc != 0 && !interrupted(rc))
			rc = -EFAULT;
#endif
		if (copy_to_user(uarg, &desc, sizeof(desc)))
			return -EFAULT;
	} else {
		struct vantrx_ack_list list;

		memset(&list, 0, sizeof(list));
		vantrx_get_ack_list(data, chan, &list);
		if (copy_to_user(uarg, &list, sizeof(list)))
			return -EFAULT;
	}
	return rc;
}

static bool reg_len_ok(const struct vantrx_reg_access *acc)
{
	u32 len = acc->len & 0xFFu;
	/* Unknown banks are answered without access, whatever their length. */
	return acc->bank > VANTRX_BANK_PMU ||
	       (len >= 1 && len <= VANTRX_REG_MAX_LEN);
}

/* Lower-MAC registers are 0x00-0x7F, the FIFO ports 0x1F (TX) and 0x20 (RX,
 * read as 0xA0) excepted: another address would send a FIFO or another
 * register's frame. The other banks take any 8-bit address through their
 * ports.
 */
static bool reg_addr_ok(const struct vantrx_reg_access *acc)
{
	if (acc->bank != VANTRX_BANK_LMAC)
		return true;
	return acc->addr < 0x80 && acc->addr != VANTRX_LMAC_TX_FIFO &&
	       acc->addr != VANTRX_LMAC_RX_FIFO;
}

static long reg_ioctl(struct vantrx_dev *data, unsigned int cmd,
		      unsigned long arg)
{
	struct vantrx_reg_access acc;
	int rc;

	if (copy_from_user(&acc, (void __user *)arg, sizeof(acc)))
		return -EFAULT;
	if (!reg_len_ok(&acc) || !reg_addr_ok(&acc))
		return -EINVAL;
	rc = vantrx_reg_request_run(data, cmd, &acc);
	if (rc)
		return rc;
	if (cmd == VANTRX_IOC_REG_GET &&
	    copy_to_user((void __user *)arg, &acc, sizeof(acc)))
		return -EFAULT;
	return 0;
}

static long reset_ioctl(struct vantrx_dev *data)
{
	int rc;

	if (!data->tx_mode) {
		rc = vantrx_stop_wait_clear(data);
		if (rc)
			return rc;
	}
	rc = vantrx_reset_rf(data);
	vantrx_isr_log(data, VANTRX_LOG_RESET_IOCTL);
	return rc;
}

static s64 ktime_ms(ktime_t t)
{
	return t.tv64 == 0 ? 0 : ktime_to_ms(t);
}

static long rx_times_ioctl(struct vantrx_dev *data, unsigned long arg)
{
	struct vantrx_rx_times times;
	unsigned long flags;
	int i;

	local_irq_save(flags);
	for (i = 0; i < VANTRX_CHAN_COUNT; i++)
		times.ms[i] = ktime_ms(vantrx_debug->last_delivery[i]);
	local_irq_restore(flags);
	if (copy_to_user((void __user *)arg, &times, sizeof(times)))
		return -EFAULT;
	return 0;
}

static long ack_time_ioctl(struct vantrx_dev *data, unsigned long arg)
{
	unsigned long flags;
	s64 ms;

	local_irq_save(flags);
	ms = ktime_ms(vantrx_debug->last_ack);
	local_irq_restore(flags);
	if (copy_to_user((void __user *)arg, &ms, sizeof(ms)))
		return -EFAULT;
	return 0;
}

static long gpio_read_ioctl(struct vantrx_dev *data, unsigned long arg)
{
	struct vantrx_gpio_levels levels;

	if (copy_from_user(&levels, (void __user *)arg, sizeof(levels)))
		return -EFAULT;
	levels.irq_level = (u32)gpio_get_value(data->pdata->irq_gpio);
	levels.rst_level = (u32)gpio_get_value(data->pdata->rst_gpio);
	if (copy_to_user((void __user *)arg, &levels, sizeof(levels)))
		return -EFAULT;
	return 0;
}

/* Test transfers: mode 0 sends 0x1C and the user's data by DMA; mode 1 sends
 * 0x9C by programmed I/O and receives the length by DMA behind it. Both end in
 * the DMA completion callback, after the ioctl has returned, so a test waits
 * for the transfer before it touches the DMA area or the controller.
 * Lengths beyond what one DMA transfer can mirror through the dummy buffer are
 * refused.
 */
static long dma_test_ioctl(struct vantrx_dev *data, unsigned long arg)
{
	struct vantrx_dma_test test;
	long rc;

	if (copy_from_user(&test, (void __user *)arg, sizeof(test)))
		return -EFAULT;
	if (test.mode == 0) {
		/* The command byte and the data (none when length is 0). */
		if (test.length > VANTRX_DUMMY_SIZE - 1)
			return -EINVAL;
		rc = vantrx_spi_dma_wait_idle(data);
		if (rc)
			return rc;
		dev_info(&data->pdev->dev, "test dma start\n");
		data->dma_area[0] = 0x1C;
		if (copy_from_user(
			    data->dma_area + 1,
			    (const void __user *)(uintptr_t)test.data_addr,
			    test.length))
			return -EFAULT;
		vantrx_spi_prepare(data);
		vantrx_spi_cs_low(data);
		rc = vantrx_spi_read_write_dma(data, data->dma_area, NULL,
					       test.length + 1,
					       vanfam_spi_dma_callback_rx);
		if (rc) {
			vantrx_spi_frame_end(data);
			return rc;
		}
		dev_info(&data->pdev->dev, "test dma end\n");
	} else if (test.mode == 1) {
		u8 *slot = data->dma_area + VANTRX_SMALL_POOL_OFFSET;

		if (test.length == 0 || test.length > VANTRX_DUMMY_SIZE)
			return -EINVAL;
		rc = vantrx_spi_dma_wait_idle(data);
		if (rc)
			return rc;
		slot[0] = 0x9C;
		vantrx_spi_prepare(data);
		vantrx_spi_cs_low(data);
		vantrx_spi_read_write(data, slot, NULL, 1);
		rc = vantrx_spi_read_write_dma(data, NULL, slot + 1,
					       test.length,
					       vanfam_spi_dma_callback_rx);
		if (rc) {
			vantrx_spi_frame_end(data);
			return rc;
		}
	}
	return gpio_read_ioctl(data, arg);
}

long vantrx_main_ioctl(struct vantrx_dev *data, unsigned int cmd,
		       unsigned long arg)
{
	enum vantrx_code_kind kind;
	int chan = 0;

	kind = packet_code(cmd, &chan);
	if (kind != VANTRX_KIND_NONE) {
		if (!arg_ok(cmd, arg))
			return -EFAULT;
		if (own_node_open(data, chan))
			return -ENOTTY;
		return packet_ioctl(data, kind, chan, arg);
	}

	switch (cmd) {
	case VANTRX_IOC_REG_GET:
	case VANTRX_IOC_REG_SET:
		if (!arg_ok(cmd, arg))
			return -EFAULT;
		return reg_ioctl(data, cmd, arg);
	case VANTRX_IOC_RESERVED3:
	case VANTRX_IOC_RESERVED5:
		if (!arg_ok(cmd, arg))
			return -EFAULT;
		return -ENOTTY;
	case VANTRX_IOC_RESET_RF:
		return reset_ioctl(data);
	case VANTRX_IOC_WAIT_BEACON:
	case VANTRX_IOC_TX_STOP:
	case VANTRX_IOC_TX_RESUME:
	case VANTRX_IOC_TX_STOP_WAIT_CLEAR:
		return vantrx_xfer_control(data, cmd);
	case VANTRX_IOC_RX_TIMES:
		if (!arg_ok(cmd, arg))
			return -EFAULT;
		return rx_times_ioctl(data, arg);
	case VANTRX_IOC_ACK_TIME:
		if (!arg_ok(cmd, arg))
			return -EFAULT;
		return ack_time_ioctl(data, arg);
	case VANTRX_IOC_SPI_ENABLE:
		vantrx_spi_enable(data);
		return 0;
	case VANTRX_IOC_SPI_DISABLE:
		vantrx_spi_disable(data);
		return 0;
	case VANTRX_IOC_CS_HIGH:
		vantrx_spi_cs_high(data);
		return 0;
	case VANTRX_IOC_CS_LOW:
		vantrx_spi_cs_low(data);
		return 0;
	case VANTRX_IOC_RST_RELEASE:
		gpio_set_value(data->pdata->rst_gpio, 1);
		data->chip_in_reset = 0;
		return 0;
	case VANTRX_IOC_RST_ASSERT:
		data->chip_in_reset = 1;
		gpio_set_value(data->pdata->rst_gpio, 0);
		return 0;
	case VANTRX_IOC_DMA_TEST:
		if (!arg_ok(cmd, arg))
			return -EFAULT;
		return dma_test_ioctl(data, arg);
	case VANTRX_IOC_GPIO_READ:
		if (!arg_ok(cmd, arg))
			return -EFAULT;
		return gpio_read_ioctl(data, arg);
	default:
		return -ENOTTY;
	}
}

#ifndef VANTRX_V015
long vantrx_chan_ioctl(struct vantrx_dev *data, int chan, unsigned int cmd,
		       unsigned long arg)
{
	int code_chan = -1;
	enum vantrx_code_kind kind = packet_code(cmd, &code_chan);
	/* Only this channel's packet codes; everything else does nothing here.
	 */
	if (kind == VANTRX_KIND_NONE || code_chan != chan)
		return 0;
	if (!arg_ok(cmd, arg))
		return -EFAULT;
	return packet_ioctl(data, kind, chan, arg);
}
#endif
