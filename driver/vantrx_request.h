/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Requests to the request worker: register access and the chip reset. */
#ifndef VANTRX_REQUEST_H
#define VANTRX_REQUEST_H

#include "vantrx_dev.h"

/* Hands one request (code VANTRX_IOC_REG_GET, VANTRX_IOC_REG_SET or
 * VANTRX_IOC_RESET_RF) to the worker on the workqueue and sleeps until it is
 * answered; one request at a time (register-access lock). On success *access
 * holds the record as the worker returned it. 0, -EFAULT when no whole
 * request came back or its status was not 0, or -ERESTARTSYS when a signal
 * ended the wait (the worker still runs a request it was handed).
 */
int vantrx_reg_request_run(struct vantrx_dev *data, u32 code,
			   struct vantrx_reg_access *access);

/* Resets the RF chip through the worker: 0, -EFAULT or -ERESTARTSYS. */
int vantrx_reset_rf(struct vantrx_dev *data);

#endif
