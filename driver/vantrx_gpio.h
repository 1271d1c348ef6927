/* SPDX-License-Identifier: GPL-2.0-or-later */
/* The chip's GPIO lines (reset, interrupt, fs) and its interrupt. */
#ifndef VANTRX_GPIO_H
#define VANTRX_GPIO_H

#include "vantrx_dev.h"

/* Pin table rows {port, function, pin}, ended by a row with port 0. */
struct vantrx_gpio_mux {
	int port;
	int func;
	int pin;
};
extern const struct vantrx_gpio_mux gpio_mux_ctrl_setting[];

int vantrx_gpio_init(struct vantrx_spi_platform_data *pdata);
void vantrx_gpio_deinit(struct vantrx_spi_platform_data *pdata);
/* output 1: output driven 0; else input. -ENODEV for a GPIO of 256 or more. */
int vantrx_gpio_set_direction(unsigned int gpio, int output);
int vantrx_gpio_set_value(unsigned int gpio, int value);
int vantrx_gpio_get_value(unsigned int gpio);
int vantrx_gpio_interrupt_register(struct vantrx_gpio_irq *rec);
void vantrx_gpio_interrupt_free(struct vantrx_gpio_irq *rec);

#endif
