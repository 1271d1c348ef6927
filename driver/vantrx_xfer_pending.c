/* Stand-in for the transfer engine until it is built: no packets move.
 *
 * What the core needs to run is here: the request worker executes register
 * access by bank, the LMAC_CONFIG4 mode flag and the reset pulse (without the
 * queue clean-up, as no queue ever fills); the handlers keep to the
 * vantrx_dev_ready() gate; the DMA callback ends the frame. The packet codes
 * answer -1 (-EFAULT), the ack list is empty, the control codes return 0.
 * The transfer engine replaces this file. */
#include <linux/delay.h>
#include <linux/gpio.h>
#include <linux/irqflags.h>
#include <linux/jiffies.h>
#include <linux/kfifo.h>
#include <linux/timer.h>

#include "vantrx_ssp.h"
#include "vantrx_xfer.h"

/* Answers register requests from a worker and gives fixed results on the packet path.
   vantrx_request_work takes one record from register_request_kfifo, execute runs it against the
   chip, and the same record goes back through the same kfifo. The answer is there only once
   request_done is raised, so a requester has to wait on that semaphore first. The SPI interrupt
   handler only checks for an overrun, counts it and clears the errors. */
int vantrx_set_transmit_tx(struct vantrx_dev *data, int chan, struct vantrx_tx_desc *desc) {
  (void)data, (void)chan, (void)desc;
  return -1;
}

int vantrx_get_receive_rx(struct vantrx_dev *data, int chan, struct vantrx_rx_desc *desc) {
  (void)data, (void)chan, (void)desc;
  return -1;
}

void vantrx_get_ack_list(struct vantrx_dev *data, int chan, struct vantrx_ack_list *list) {
  (void)data, (void)chan;
  list->count = 0;
  list->reserved = 0;
  list->ack_history = 0;
}

long vantrx_xfer_control(struct vantrx_dev *data, unsigned int cmd) {
  (void)data, (void)cmd;
  return 0;
}

irqreturn_t vantrx_isr(int irq, void *dev_id) {
  (void)irq;
  if (!vantrx_dev_ready((struct vantrx_dev *)dev_id)) return IRQ_NONE;
  return IRQ_NONE;
}

irqreturn_t vantrx_spi_isr(int irq, void *dev_id) {
  struct vantrx_dev *data = (struct vantrx_dev *)dev_id;
  (void)irq;
  if (!vantrx_dev_ready(data)) return IRQ_NONE;
  /* The overrun is counted and its errors cleared in the same interrupt. Once the device is ready,
     IRQ_HANDLED is returned with or without an overrun. */
  if (vantrx_spi_check_overrun(data)) {
    vantrx_debug->ssi_overruns++;
    vantrx_spi_clear_errors(data);
  }
  return IRQ_HANDLED;
}

void vanfam_spi_dma_callback_rx(void *param) { vantrx_spi_dma_frame_end((struct vantrx_dev *)param); }

void vantrx_isr_work(struct work_struct *work) { (void)work; }

void vantrx_dma_done_work(struct work_struct *work) { (void)work; }

/* The result is written into the request itself. Status is set to 0 first and no branch changes
   it; a bank that matches no case leaves read_value as the requester sent it. */
static void execute(struct vantrx_dev *data, struct vantrx_reg_request *req) {
  struct vantrx_reg_access *a = &req->access;
  /* Only the low byte of the length counts: 0x104 becomes 4. */
  u32 len = a->len & 0xFFu;
  req->status = 0;
  if (req->code == VANTRX_IOC_REG_GET) {
    switch (a->bank) {
      case VANTRX_BANK_LMAC: a->read_value = vantrx_spi_get_vantrx_register(data, a->addr, len); break;
      case VANTRX_BANK_BASEBAND: a->read_value = vantrx_spi_get_baseband_register(data, a->addr, len); break;
      case VANTRX_BANK_RF: a->read_value = vantrx_spi_get_rf_register(data, a->addr, len); break;
      case VANTRX_BANK_PMU: a->read_value = vantrx_spi_get_pmu_register(data, a->addr, len); break;
      default: break;
    }
  } else if (req->code == VANTRX_IOC_REG_SET) {
    switch (a->bank) {
      case VANTRX_BANK_LMAC:
        vantrx_spi_set_vantrx_register(data, a->addr, a->value, len);
        /* The chip is written first, then the driver's copy of the mode follows. A value of 0x0A
           has bit 0x08 set and gives tx_mode 1 with mode bytes 0x04 and 0x20; 0x02 gives tx_mode 0
           with 0x02 and 0x10. */
        if (a->addr == 0x36) {
          data->tx_mode = (a->value & 0x08) ? 1 : 0;
          data->mode_config3 = data->tx_mode ? 0x04 : 0x02;
          data->mode_rx_flush = data->tx_mode ? 0x20 : 0x10;
          printk(data->tx_mode ? "TX mode\n" : "RX mode\n");
        }
        break;
      case VANTRX_BANK_BASEBAND: vantrx_spi_set_baseband_register(data, a->addr, a->value, len); break;
      case VANTRX_BANK_RF: vantrx_spi_set_rf_register(data, a->addr, a->value, len); break;
      case VANTRX_BANK_PMU: vantrx_spi_set_pmu_register(data, a->addr, a->value, len); break;
      default: break;
    }
  } else if (req->code == VANTRX_IOC_RESET_RF) {
    /* A GPIO number of 0 stands for no reset line; the request then ends with the status 0 set
       above. */
    if (data->pdata->rst_gpio == 0) return;
    /* The flag goes up before the line drops and comes down only after the line is high again, so
       it covers the whole pulse. */
    data->chip_in_reset = 1;
    gpio_set_value(data->pdata->rst_gpio, 0);
    udelay(5000);
    data->rx_fault = 0;
    gpio_set_value(data->pdata->rst_gpio, 1);
    data->chip_in_reset = 0;
  }
}

void vantrx_request_work(struct work_struct *work) {
  struct vantrx_dev *data = container_of(work, struct vantrx_dev, request_work);
  struct vantrx_reg_request req;
  unsigned long flags;
  unsigned int n;

  local_irq_save(flags);
  n = kfifo_out(&data->register_request_kfifo, &req, sizeof(req));
  local_irq_restore(flags);
  if (n == sizeof(req)) {
    execute(data, &req);
  } else {
    req.status = -1;
  }
  local_irq_save(flags);
  /* The answer must be in the kfifo before request_done is raised, or the woken requester could
     find it empty. */
  kfifo_in(&data->register_request_kfifo, &req, sizeof(req));
  local_irq_restore(flags);
  up(&data->request_done);
}

void vantrx_timer_func(unsigned long arg) {
  struct vantrx_dev *data = (struct vantrx_dev *)arg;
  /* A kernel timer fires once, so it re-arms itself here for 1000 ms later. */
  mod_timer(&data->stat_timer, jiffies + msecs_to_jiffies(1000));
}

void vantrx_broadcast_beacon_timeout_timer_func(unsigned long arg) { (void)arg; }
