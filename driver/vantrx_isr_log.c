// SPDX-License-Identifier: GPL-2.0-or-later
/* The interrupt event log of the 0.1.5 build and its /proc entries
 * "isr_log" and "interrupt".
 */
#include <linux/irqflags.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/seq_file.h>

#include "vantrx_isr_log.h"

// Records 16-bit codes in two rings of the device record and prints them, and the interrupt count,
// through seq_file. A writer stores at the index and then advances it modulo the ring length, with
// interrupts off so that a handler cannot log between the two steps. The index therefore names the
// oldest entry, which is where the display starts.
void vantrx_isr_log(struct vantrx_dev *data, u16 code)
{
	unsigned long flags;

	local_irq_save(flags);
	data->isr_log[data->isr_log_index] = code;
	data->isr_log_index = (data->isr_log_index + 1) % VANTRX_ISR_LOG_LEN;
	local_irq_restore(flags);
}

void vantrx_isr_log_count(struct vantrx_dev *data, char letter,
			  unsigned int count)
{
	// The cast keeps a negative char from sign-extending to 0x100 or more, which would be shown as
	// a register value.
	vantrx_isr_log(data, (u8)letter);
	vantrx_isr_log(data, count > 9 ? '*' : '0' + count);
}

void vantrx_dbgconf_log(struct vantrx_dev *data, u16 code)
{
	unsigned long flags;

	local_irq_save(flags);
	data->dbgconf_log[data->dbgconf_log_idx] = code;
	data->dbgconf_log_idx =
		(data->dbgconf_log_idx + 1) % VANTRX_DBGCONF_LOG_LEN;
	local_irq_restore(flags);
}

/* A ring from its oldest entry, eight entries to a row. */
static void vantrx_show_ring(struct seq_file *m, const u16 *ring,
			     unsigned int len, unsigned int oldest)
{
	unsigned int i;
	u16 code;

	for (i = 0; i < len; i++) {
		// With 384 entries and the oldest at 383, i = 0 reads entry 383 and i = 1 reads entry 0.
		code = ring[(oldest + i) % len];
		seq_printf(m, "%c", i % 8 == 0 ? '[' : ' ');
		// 0x41 prints as c(A) and 0x1A5 as 0xA5; a slot not yet written holds 0 and prints as a
		// blank.
		if (code < VANTRX_LOG_VALUE)
			seq_printf(m, "c(%c)", code == 0 ? ' ' : (char)code);
		else
			seq_printf(m, "0x%02X", code & 0xFF);
		if (i % 8 == 7)
			seq_puts(m, "]\n");
	}
}

static int vantrx_proc_isr_log_show(struct seq_file *m, void *v)
{
	struct vantrx_dev *data = m->private;
	u16 isr[VANTRX_ISR_LOG_LEN], dbg[VANTRX_DBGCONF_LOG_LEN];
	unsigned int isr_at, dbg_at, i;
	unsigned long flags;

	// Both rings and their indexes are copied in one go, so the slow formatting runs with
	// interrupts on and from a consistent state. The copies take 896 bytes of stack.
	local_irq_save(flags);
	for (i = 0; i < VANTRX_ISR_LOG_LEN; i++)
		isr[i] = data->isr_log[i];
	for (i = 0; i < VANTRX_DBGCONF_LOG_LEN; i++)
		dbg[i] = data->dbgconf_log[i];
	isr_at = data->isr_log_index;
	dbg_at = data->dbgconf_log_idx;
	local_irq_restore(flags);

	seq_printf(m, "\nVANTRX ISR Log(%u)\n", 0);
	vantrx_show_ring(m, isr, VANTRX_ISR_LOG_LEN, isr_at);
	seq_puts(m, "======\n");
	vantrx_show_ring(m, dbg, VANTRX_DBGCONF_LOG_LEN, dbg_at);
	return 0;
}

static int vantrx_proc_isr_log_open(struct inode *inode, struct file *file)
{
	return single_open(file, vantrx_proc_isr_log_show, PDE_DATA(inode));
}

const struct file_operations vantrx_proc_isr_log_fops = {
	.owner = THIS_MODULE,
	.llseek = seq_lseek,
	.read = seq_read,
	.open = vantrx_proc_isr_log_open,
	.release = single_release,
};

static int vantrx_proc_interrupt_show(struct seq_file *m, void *v)
{
	unsigned long flags;
	u64 interrupts;

	local_irq_save(flags);
	// A 32-bit CPU reads the 64-bit count in two halves; with interrupts off no handler can change
	// it in between.
	interrupts = vantrx_debug->interrupts;
	local_irq_restore(flags);
	seq_printf(m, "%llu\n", (unsigned long long)interrupts);
	return 0;
}

static int vantrx_proc_interrupt_open(struct inode *inode, struct file *file)
{
	return single_open(file, vantrx_proc_interrupt_show, PDE_DATA(inode));
}

const struct file_operations vantrx_proc_interrupt_fops = {
	.owner = THIS_MODULE,
	.llseek = seq_lseek,
	.read = seq_read,
	.open = vantrx_proc_interrupt_open,
	.release = single_release,
};
