// SPDX-License-Identifier: GPL-2.0-or-later
/* Register access and resets through the request worker. */
#include <linux/irqflags.h>
#include <linux/kfifo.h>
#include <linux/semaphore.h>
#include <linux/workqueue.h>

#include "vantrx_request.h"

int vantrx_reg_request_run(struct vantrx_dev *data, u32 code,
			   struct vantrx_reg_access *access)
{
	struct vantrx_reg_request req;
	unsigned long flags;
	unsigned int n;
	bool queued;
	int answered;

	/* One DMA that never completes holds the worker's answer back: every
	 * wait here gives way to a signal.
	 */
	if (down_interruptible(&data->reg_lock))
		return -ERESTARTSYS;
	req.code = code;
	req.access = *access;
	req.status = 0;
	local_irq_save(flags);
	queued = vantrx_kfifo_put(&data->register_request_kfifo, &req,
				  sizeof(req));
	local_irq_restore(flags);
	if (!queued) {
		up(&data->reg_lock);
		return -EFAULT;
	}
	queue_work(data->workqueue, &data->request_work);
	if (down_interruptible(&data->request_done)) {
		/* The request stays with the worker, which runs it when it can;
		 * it then drops the answer and releases the register-access
		 * lock itself.
		 */
		local_irq_save(flags);
		answered = down_trylock(&data->request_done) == 0;
		if (!answered)
			data->reg_abandoned = 1;
		local_irq_restore(flags);
		if (!answered)
			return -ERESTARTSYS;
	}

	local_irq_save(flags);
	n = kfifo_out(&data->register_request_kfifo, &req, sizeof(req));
	local_irq_restore(flags);
	if (n != sizeof(req) || req.status != 0) {
		up(&data->reg_lock);
		return -EFAULT;
	}
	*access = req.access;
	up(&data->reg_lock);
	return 0;
}

int vantrx_reset_rf(struct vantrx_dev *data)
{
	struct vantrx_reg_access access = { 0 };

	return vantrx_reg_request_run(data, VANTRX_IOC_RESET_RF, &access);
}
