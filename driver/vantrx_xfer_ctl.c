// SPDX-License-Identifier: GPL-2.0-or-later
/* Transfer engine, control: beacon wait, transmit stop, resume and
 * stop-wait-clear, and the statistics and beacon timers.
 */
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/sched.h>
#include <linux/timer.h>

#include "vantrx_xfer.h"
#include "vantrx_xfer_priv.h"

/* Sleeps in 10 ms steps until the transmit path confirms a stop by upping
 * sem (and clearing *pending). A signal ends the wait with -ERESTARTSYS: the
 * confirmation is no longer asked for, so none can come later and end
 * another wait early; the stop itself stays as set.
 */
static int vantrx_wait_confirm(u8 *pending, struct semaphore *sem)
{
	unsigned long flags;
	bool confirmed;

	while (down_timeout(sem, msecs_to_jiffies(VANTRX_STEP_MS)) != 0) {
		if (!signal_pending(current))
			continue;
		local_irq_save(flags);
		confirmed = down_trylock(sem) == 0;
		*pending = 0;
		local_irq_restore(flags);
		return confirmed ? 0 : -ERESTARTSYS;
	}
	return 0;
}

int vantrx_down_timed(struct semaphore *sem, u32 timeout_ms)
{
	/* One jiffy more, as msleep does: the current one has partly gone. */
	unsigned long end = jiffies + msecs_to_jiffies(timeout_ms) + 1;
	long left;

	for (;;) {
		left = (long)(end - jiffies);
		if (left > (long)msecs_to_jiffies(VANTRX_STEP_MS))
			left = (long)msecs_to_jiffies(VANTRX_STEP_MS);
		if (left <= 0)
			return down_trylock(sem) ? -ETIME : 0;
		if (down_timeout(sem, left) == 0)
			return 0;
		if (signal_pending(current))
			return -ERESTARTSYS;
	}
}

int vantrx_stop_wait_clear(struct vantrx_dev *data)
{
	down(&data->flag_lock);
	data->tx_stop = 1;
	data->tx_stop_clear_pending = 1;
	up(&data->flag_lock);
	return vantrx_wait_confirm(&data->tx_stop_clear_pending,
				   &data->stop_clear_sem);
}

long vantrx_xfer_control(struct vantrx_dev *data, unsigned int cmd)
{
	switch (cmd) {
	case VANTRX_IOC_WAIT_BEACON:
		mod_timer(&data->beacon_timer,
			  jiffies + msecs_to_jiffies(VANTRX_BEACON_WAIT_MS));
		data->beacon_wait = 1;
		/* A signal ends the wait as the timer does. */
		if (down_interruptible(&data->beacon_sem))
			dev_dbg(&data->pdev->dev, "beacon wait interrupted\n");
		data->tx_stop = 0;
		return 0;
	case VANTRX_IOC_TX_STOP:
		down(&data->flag_lock);
		data->tx_hold_confirm_pending = 1;
		data->tx_hold = 1;
		up(&data->flag_lock);
		return vantrx_wait_confirm(&data->tx_hold_confirm_pending,
					   &data->hold_sem);
	case VANTRX_IOC_TX_RESUME:
		down(&data->flag_lock);
		data->tx_hold = 0;
		up(&data->flag_lock);
		return 0;
	case VANTRX_IOC_TX_STOP_WAIT_CLEAR:
		return vantrx_stop_wait_clear(data);
	default:
		return -ENOTTY;
	}
}

void vantrx_broadcast_beacon_timeout_timer_func(unsigned long arg)
{
	struct vantrx_dev *data = (struct vantrx_dev *)arg;

	if (data->beacon_wait) {
		data->beacon_wait = 0;
		up(&data->beacon_sem);
	}
}

/* Per-second rate of a counter since the previous tick. */
static u32 vantrx_rate(u64 now, u64 *prev)
{
	u64 r = now >= *prev ? now - *prev : now;
	*prev = now;
	return (u32)r;
}

void vantrx_timer_func(unsigned long arg)
{
	struct vantrx_dev *data = (struct vantrx_dev *)arg;
	struct vantrx_stats *st = vantrx_debug;
	s64 now = vantrx_wall_us();

	st->rate_tx_slots = vantrx_rate(st->tx_slots, &st->prev_tx_slots);
	st->rate_received = vantrx_rate(st->received, &st->prev_received);
	st->rate_acks = vantrx_rate(st->acks, &st->prev_acks);
	st->rate_nacks = vantrx_rate(st->nacks, &st->prev_nacks);
	st->rate_transmits = vantrx_rate(st->transmits, &st->prev_transmits);
	st->tick_interval_us =
		(u32)(now >= st->last_tick_us ? now - st->last_tick_us : now);
	st->last_tick_us = now;
	mod_timer(&data->stat_timer,
		  jiffies + msecs_to_jiffies(VANTRX_STAT_PERIOD_MS));
}
