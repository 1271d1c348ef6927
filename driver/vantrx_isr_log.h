/* SPDX-License-Identifier: GPL-2.0-or-later */
/* The interrupt event log of the 0.1.5 build: isr_log, a ring of the last 384
 * event codes, and dbgconf_log, the last 64 writes of LMAC_DBGCONF; both shown
 * by /proc/vantrx/isr_log. A code below 0x100 is an event letter, a code of
 * 0x100 or more carries a register value in its low byte. In the 0.1.6 build
 * the calls do nothing.
 */
#ifndef VANTRX_ISR_LOG_H
#define VANTRX_ISR_LOG_H

#include <linux/fs.h>

#include "vantrx_dev.h"

#define VANTRX_ISR_LOG_LEN 384
#define VANTRX_DBGCONF_LOG_LEN 64
#define VANTRX_LOG_VALUE 0x100 /* a register value follows in the low byte */
#define VANTRX_LOG_RESET_IOCTL 0x40

#ifdef VANTRX_V015
void vantrx_isr_log(struct vantrx_dev *data, u16 code);
/* A letter, then the count as one decimal digit ('*' above 9). */
void vantrx_isr_log_count(struct vantrx_dev *data, char letter,
			  unsigned int count);
void vantrx_dbgconf_log(struct vantrx_dev *data, u16 code);
extern const struct file_operations vantrx_proc_isr_log_fops;
extern const struct file_operations vantrx_proc_interrupt_fops;
#else
static inline void vantrx_isr_log(struct vantrx_dev *data, u16 code)
{
}

static inline void vantrx_isr_log_count(struct vantrx_dev *data, char letter,
					unsigned int count)
{
}

static inline void vantrx_dbgconf_log(struct vantrx_dev *data, u16 code)
{
}
#endif

#endif
