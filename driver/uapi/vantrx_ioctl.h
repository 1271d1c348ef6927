/* SPDX-License-Identifier: GPL-2.0-or-later WITH Linux-syscall-note */
/* The ioctl interface of the vantrx driver: codes and argument records.
 *
 * Shared by the driver and by user space (the RF link library, tests). Every
 * record is little-endian and packed as listed; its 32-bit address fields hold
 * user addresses (on the host: devnode_user_addr tokens).
 *
 * Codes follow the MIPS layout: direction in bits 29-31 (0x20000000 none,
 * 0xC0000000 read and write), argument size in bits 16-28, type letter 'r' in
 * bits 8-15, number in bits 0-7. They are spelled out so that they are the same
 * whatever machine builds this header.
 */
#ifndef VANTRX_IOCTL_H
#define VANTRX_IOCTL_H

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stdint.h>
#endif

#ifdef __cplusplus
#define VANTRX_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define VANTRX_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#define VANTRX_IOC_MAGIC 0x72 /* 'r' */

#define VANTRX_IOC_DIR_NONE 0x20000000u
#define VANTRX_IOC_DIR_RW 0xC0000000u
#define VANTRX_IOC_NONE(nr) \
	(VANTRX_IOC_DIR_NONE | (VANTRX_IOC_MAGIC << 8) | (nr))
#define VANTRX_IOC_RW(nr, size)                         \
	(VANTRX_IOC_DIR_RW | ((uint32_t)(size) << 16) | \
	 (VANTRX_IOC_MAGIC << 8) | (nr))
/* Argument size and type letter of a code. */
#define VANTRX_IOC_SIZE(code) (((code) >> 16) & 0x1FFFu)
#define VANTRX_IOC_TYPE(code) (((code) >> 8) & 0xFFu)
#define VANTRX_IOC_NR(code) ((code)&0xFFu)
#define VANTRX_IOC_HAS_ARG(code) \
	((((code) >> 29) & 0x7u) != 1u && VANTRX_IOC_SIZE(code) != 0)

#ifdef __cplusplus
extern "C" {
#endif

/* Register access: bank 0 lower MAC, 1 baseband, 2 RF, 3 PMU (other banks are
 * answered without access). The low byte of len (1 to 4) is the access length.
 */
enum vantrx_bank {
	VANTRX_BANK_LMAC = 0,
	VANTRX_BANK_BASEBAND = 1,
	VANTRX_BANK_RF = 2,
	VANTRX_BANK_PMU = 3
};

struct vantrx_reg_access {
	uint8_t bank;
	uint8_t addr;
	uint8_t reserved[2];
	uint32_t value; /* to write */
	uint32_t len; /* access length in bytes (low byte used) */
	uint32_t read_value; /* out, get only */
} __attribute__((packed));
VANTRX_STATIC_ASSERT(sizeof(struct vantrx_reg_access) == 16,
		     "vantrx_reg_access is 16 bytes");
VANTRX_STATIC_ASSERT(__builtin_offsetof(struct vantrx_reg_access, value) == 4,
		     "value at 4");
VANTRX_STATIC_ASSERT(__builtin_offsetof(struct vantrx_reg_access, read_value) ==
			     12,
		     "read_value at 12");

struct vantrx_tx_desc {
	/* buffer and ACK wait; 0 = no buffer wait, unlimited ACK wait */
	uint32_t timeout_ms;
	uint32_t first_len; /* length of the optional first data part */
	uint32_t payload_len;
	uint32_t need_ack;
	uint32_t air_len; /* the SPI transfer is air_len + 11 bytes */
	/* user address of the 24-byte packet header */
	uint32_t header_addr;
	/* user address of the first data part (0 = none) */
	uint32_t first_addr;
	uint32_t payload_addr; /* user address of the payload */
	uint32_t timed_out; /* out */
	uint32_t ack_wait; /* out: 0 after an ACK wait */
	uint32_t header_byte; /* low byte copied into the transmit entry */
	uint32_t reserved;
	/* out, sends without need_ack: bit 0 newest, 1 = acknowledged */
	uint64_t ack_history;
	/* out, sends without need_ack: bit 0 newest, 1 = completed */
	uint64_t done_history;
} __attribute__((packed));
VANTRX_STATIC_ASSERT(sizeof(struct vantrx_tx_desc) == 64,
		     "vantrx_tx_desc is 64 bytes");
VANTRX_STATIC_ASSERT(__builtin_offsetof(struct vantrx_tx_desc, timed_out) == 32,
		     "timed_out at 32");
VANTRX_STATIC_ASSERT(__builtin_offsetof(struct vantrx_tx_desc, header_byte) ==
			     40,
		     "header_byte at 40");
VANTRX_STATIC_ASSERT(__builtin_offsetof(struct vantrx_tx_desc, ack_history) ==
			     48,
		     "ack_history at 48");

struct vantrx_rx_desc {
	uint32_t timeout_ms; /* 0 = wait without limit */
	uint32_t length; /* out: bytes copied */
	/* user address of the receive buffer (1568 bytes) */
	uint32_t buf_addr;
	uint32_t timed_out; /* out */
	/* out: 1 when a packet of this channel was dropped */
	uint32_t overrun;
} __attribute__((packed));
VANTRX_STATIC_ASSERT(sizeof(struct vantrx_rx_desc) == 20,
		     "vantrx_rx_desc is 20 bytes");
VANTRX_STATIC_ASSERT(__builtin_offsetof(struct vantrx_rx_desc, overrun) == 16,
		     "overrun at 16");

struct vantrx_ack_list {
	uint32_t count; /* packets completed since the last read */
	uint32_t reserved; /* returned as 0 */
	uint64_t ack_history; /* bit 0 newest, 1 = acknowledged */
} __attribute__((packed));
VANTRX_STATIC_ASSERT(sizeof(struct vantrx_ack_list) == 16,
		     "vantrx_ack_list is 16 bytes");

struct vantrx_rx_times {
	/* per channel in vantrx_chan order; monotonic ms, 0 before the first */
	int64_t ms[4];
} __attribute__((packed));
VANTRX_STATIC_ASSERT(sizeof(struct vantrx_rx_times) == 32,
		     "vantrx_rx_times is 32 bytes");

struct vantrx_dma_test {
	uint32_t mode; /* 0: send, 1: receive */
	uint32_t length;
	uint32_t data_addr; /* user address of the data to send (mode 0) */
} __attribute__((packed));
VANTRX_STATIC_ASSERT(sizeof(struct vantrx_dma_test) == 12,
		     "vantrx_dma_test is 12 bytes");

struct vantrx_gpio_levels {
	uint32_t irq_level; /* out */
	uint32_t passed; /* returned as passed in */
	uint32_t rst_level; /* out */
} __attribute__((packed));
VANTRX_STATIC_ASSERT(sizeof(struct vantrx_gpio_levels) == 12,
		     "vantrx_gpio_levels is 12 bytes");

#ifdef __cplusplus
}
#endif

#define VANTRX_IOC_REG_GET VANTRX_IOC_RW(0x01, sizeof(struct vantrx_reg_access))
#define VANTRX_IOC_REG_SET VANTRX_IOC_RW(0x02, sizeof(struct vantrx_reg_access))
#define VANTRX_IOC_RESERVED3 VANTRX_IOC_RW(0x03, 4)
#define VANTRX_IOC_RESET_RF VANTRX_IOC_NONE(0x04)
#define VANTRX_IOC_RESERVED5 VANTRX_IOC_RW(0x05, 8)
#define VANTRX_IOC_TX_VIDEO VANTRX_IOC_RW(0x07, sizeof(struct vantrx_tx_desc))
#define VANTRX_IOC_TX_AUDIO VANTRX_IOC_RW(0x08, sizeof(struct vantrx_tx_desc))
#define VANTRX_IOC_TX_MGMT VANTRX_IOC_RW(0x09, sizeof(struct vantrx_tx_desc))
#define VANTRX_IOC_TX_SMSG VANTRX_IOC_RW(0x0A, sizeof(struct vantrx_tx_desc))
#define VANTRX_IOC_RX_VIDEO VANTRX_IOC_RW(0x0B, sizeof(struct vantrx_rx_desc))
#define VANTRX_IOC_RX_AUDIO VANTRX_IOC_RW(0x0C, sizeof(struct vantrx_rx_desc))
#define VANTRX_IOC_RX_MGMT VANTRX_IOC_RW(0x0D, sizeof(struct vantrx_rx_desc))
#define VANTRX_IOC_RX_SMSG VANTRX_IOC_RW(0x0E, sizeof(struct vantrx_rx_desc))
#define VANTRX_IOC_WAIT_BEACON VANTRX_IOC_NONE(0x0F)
#define VANTRX_IOC_ACK_VIDEO VANTRX_IOC_RW(0x11, sizeof(struct vantrx_ack_list))
#define VANTRX_IOC_ACK_AUDIO VANTRX_IOC_RW(0x12, sizeof(struct vantrx_ack_list))
#define VANTRX_IOC_ACK_MGMT VANTRX_IOC_RW(0x13, sizeof(struct vantrx_ack_list))
#define VANTRX_IOC_ACK_SMSG VANTRX_IOC_RW(0x14, sizeof(struct vantrx_ack_list))
#define VANTRX_IOC_TX_STOP VANTRX_IOC_NONE(0x22)
#define VANTRX_IOC_TX_RESUME VANTRX_IOC_NONE(0x23)
#define VANTRX_IOC_TX_STOP_WAIT_CLEAR VANTRX_IOC_NONE(0x24)
#define VANTRX_IOC_RX_TIMES VANTRX_IOC_RW(0x33, sizeof(struct vantrx_rx_times))
#define VANTRX_IOC_ACK_TIME VANTRX_IOC_RW(0x34, sizeof(int64_t))
#define VANTRX_IOC_SPI_ENABLE VANTRX_IOC_NONE(0x64)
#define VANTRX_IOC_SPI_DISABLE VANTRX_IOC_NONE(0x65)
#define VANTRX_IOC_CS_HIGH VANTRX_IOC_NONE(0x66)
#define VANTRX_IOC_CS_LOW VANTRX_IOC_NONE(0x67)
#define VANTRX_IOC_RST_RELEASE VANTRX_IOC_NONE(0x68)
#define VANTRX_IOC_RST_ASSERT VANTRX_IOC_NONE(0x69)
#define VANTRX_IOC_DMA_TEST VANTRX_IOC_RW(0x6D, sizeof(struct vantrx_dma_test))
#define VANTRX_IOC_GPIO_READ \
	VANTRX_IOC_RW(0x6E, sizeof(struct vantrx_gpio_levels))

VANTRX_STATIC_ASSERT(VANTRX_IOC_REG_GET == 0xC0107201u, "REG_GET");
VANTRX_STATIC_ASSERT(VANTRX_IOC_RESERVED3 == 0xC0047203u, "RESERVED3");
VANTRX_STATIC_ASSERT(VANTRX_IOC_RESET_RF == 0x20007204u, "RESET_RF");
VANTRX_STATIC_ASSERT(VANTRX_IOC_TX_VIDEO == 0xC0407207u, "TX_VIDEO");
VANTRX_STATIC_ASSERT(VANTRX_IOC_RX_SMSG == 0xC014720Eu, "RX_SMSG");
VANTRX_STATIC_ASSERT(VANTRX_IOC_ACK_SMSG == 0xC0107214u, "ACK_SMSG");
VANTRX_STATIC_ASSERT(VANTRX_IOC_RX_TIMES == 0xC0207233u, "RX_TIMES");
VANTRX_STATIC_ASSERT(VANTRX_IOC_ACK_TIME == 0xC0087234u, "ACK_TIME");
VANTRX_STATIC_ASSERT(VANTRX_IOC_DMA_TEST == 0xC00C726Du, "DMA_TEST");
VANTRX_STATIC_ASSERT(VANTRX_IOC_GPIO_READ == 0xC00C726Eu, "GPIO_READ");

#endif
