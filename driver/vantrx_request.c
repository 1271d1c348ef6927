/* Register access and resets through the request worker. */
#include <linux/irqflags.h>
#include <linux/kfifo.h>
#include <linux/semaphore.h>
#include <linux/workqueue.h>

#include "vantrx_request.h"

int vantrx_reg_request_run(struct vantrx_dev *data, u32 code, struct vantrx_reg_access *access) {
  struct vantrx_reg_request req;
  unsigned long flags;
  unsigned int n;

  down(&data->reg_lock);
  req.code = code;
  req.access = *access;
  req.status = 0;
  local_irq_save(flags);
  n = kfifo_in(&data->register_request_kfifo, &req, sizeof(req));
  local_irq_restore(flags);
  if (n != sizeof(req)) {
    up(&data->reg_lock);
    return -EFAULT;
  }
  queue_work(data->workqueue, &data->request_work);
  down(&data->request_done);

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

int vantrx_reset_rf(struct vantrx_dev *data) {
  struct vantrx_reg_access access = {0};
  return vantrx_reg_request_run(data, VANTRX_IOC_RESET_RF, &access);
}
