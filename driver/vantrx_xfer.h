/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Entry points of the transfer engine: the packet paths between the ioctls and
 * the chip, the interrupt chain, the request worker and the timers.
 *
 * The core (vantrx_rf*) calls these; the engine works on the device record of
 * vantrx_dev.h with the SSI and register primitives of vantrx_ssp.h. Contract
 * with the core:
 * - The interrupt handlers vantrx_isr and vantrx_spi_isr return IRQ_NONE and do
 *   nothing while vantrx_dev_ready() is false: they are requested before the
 *   queues, the workqueue and the timers exist, and stay requested for a moment
 *   while remove tears those down.
 * - vantrx_request_work takes one vantrx_reg_request from
 *   register_request_kfifo, executes it (register get/set by bank, reset), puts
 *   it back with its status and ups request_done (the sender's side is
 *   vantrx_reg_request_run in vantrx_request.h).
 * - vanfam_spi_dma_callback_rx ends every DMA frame (vantrx_spi_dma_frame_end),
 *   also those started by the DMA test ioctl, and queues no work while
 *   vantrx_dev_ready() is false (remove destroys the workqueue before it
 *   releases the DMA channels).
 * - vantrx_reset_rf (vantrx_request.h) is the reset request of the core; the
 *   register get/set and reset ioctls copy the records and route the codes.
 * - Mode switch: before the first LMAC_CONFIG4 write no pool is selected
 *   (tx_pool and rx_pool are NULL after the probe).
 */
#ifndef VANTRX_XFER_H
#define VANTRX_XFER_H

#include "vantrx_dev.h"

/* Called by the ioctls (the descriptor already copied in; it is copied back
 * whatever the result). A result of -1 becomes -EFAULT.
 */
int vantrx_set_transmit_tx(struct vantrx_dev *data, int chan,
			   struct vantrx_tx_desc *desc);
int vantrx_get_receive_rx(struct vantrx_dev *data, int chan,
			  struct vantrx_rx_desc *desc);
void vantrx_get_ack_list(struct vantrx_dev *data, int chan,
			 struct vantrx_ack_list *list);

/* The beacon-wait and transmit stop/resume codes (VANTRX_IOC_WAIT_BEACON,
 * VANTRX_IOC_TX_STOP, VANTRX_IOC_TX_RESUME, VANTRX_IOC_TX_STOP_WAIT_CLEAR) on
 * the main node; their result is the ioctl's.
 */
long vantrx_xfer_control(struct vantrx_dev *data, unsigned int cmd);
/* Stops new transmits and waits until every transmit queue and the wait-ack
 * queue are empty: 0, or -ERESTARTSYS when a signal ended the wait.
 */
int vantrx_stop_wait_clear(struct vantrx_dev *data);

/* Kernel entry points. */
irqreturn_t vantrx_isr(int irq, void *dev_id); /* GPIO interrupt of the chip */
irqreturn_t vantrx_spi_isr(int irq, void *dev_id); /* SSI controller interrupt
						    */
void vanfam_spi_dma_callback_rx(void *param); /* DMA completion */
void vantrx_isr_work(struct work_struct *work);
void vantrx_dma_done_work(struct work_struct *work);
void vantrx_request_work(struct work_struct *work);
void vantrx_timer_func(unsigned long data);
void vantrx_broadcast_beacon_timeout_timer_func(unsigned long data);

#endif
