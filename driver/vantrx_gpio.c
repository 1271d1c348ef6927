// SPDX-License-Identifier: GPL-2.0-or-later
/* GPIO lines of the chip and the chip's interrupt. */
#include <linux/gpio.h>
#include <linux/interrupt.h>
#include <soc/gpio.h>

#include "vantrx_gpio.h"

// Claims the chip's three GPIO lines, drives and reads them, and attaches the chip's interrupt.
// The probe first calls vantrx_gpio_init, then sets directions and levels, then passes a
// vantrx_gpio_irq record whose irq field remembers what was requested. Teardown runs the other
// way: vantrx_gpio_interrupt_free before vantrx_gpio_deinit. The direction, value and register
// calls refuse a GPIO of 256 or more with -ENODEV.
#define VANTRX_GPIO_LIMIT 256

// With 32 pins to a port, port 1 pins 22 and 20 are GPIO 32 + 22 = 54 and 32 + 20 = 52, the reset
// and interrupt lines of the platform data.
const struct vantrx_gpio_mux gpio_mux_ctrl_setting[] = {
	{ 1, GPIO_OUTPUT1, 22 },
	{ 1, GPIO_INPUT, 20 },
	{ 0, 0, 0 },
};

static int request_line(unsigned int gpio, const char *label, const char *what)
{
	int rc = gpio_request(gpio, label);

	if (rc) {
		pr_warn("%s() gpio_request() %s fail\n", "vantrx_gpio_init",
			what);
		return rc;
	}
	gpio_export(gpio, true);
	return 0;
}

int vantrx_gpio_init(struct vantrx_spi_platform_data *pdata)
{
	const struct vantrx_gpio_mux *row;
	int rc;

	for (row = gpio_mux_ctrl_setting; row->port != 0; row++) {
		if (row->pin == 20 || row->pin == 22)
			jzgpio_set_func((enum gpio_port)row->port,
					(enum gpio_function)row->func,
					1UL << row->pin);
	}
	/* A failed request gives back the lines requested before it. */
	rc = request_line(pdata->rst_gpio, "vantrx_rst", "rst");
	if (rc)
		return rc;
	rc = request_line(pdata->irq_gpio, "vantrx_irq", "irq");
	if (rc)
		goto free_rst;
	rc = request_line(pdata->fs_gpio, "vantrx_fs", "fs");
	if (rc)
		goto free_irq_line;
	return 0;

free_irq_line:
	gpio_free(pdata->irq_gpio);
free_rst:
	gpio_free(pdata->rst_gpio);
	return rc;
}

void vantrx_gpio_deinit(struct vantrx_spi_platform_data *pdata)
{
	gpio_free(pdata->fs_gpio);
	gpio_free(pdata->irq_gpio);
	gpio_free(pdata->rst_gpio);
}

int vantrx_gpio_set_direction(unsigned int gpio, int output)
{
	if (gpio >= VANTRX_GPIO_LIMIT)
		return -ENODEV;
	return output == 1 ? gpio_direction_output(gpio, 0) :
			     gpio_direction_input(gpio);
}

int vantrx_gpio_set_value(unsigned int gpio, int value)
{
	if (gpio >= VANTRX_GPIO_LIMIT)
		return -ENODEV;
	gpio_set_value(gpio, value);
	return 0;
}

int vantrx_gpio_get_value(unsigned int gpio)
{
	if (gpio >= VANTRX_GPIO_LIMIT)
		return -ENODEV;
	return gpio_get_value(gpio);
}

int vantrx_gpio_interrupt_register(struct vantrx_gpio_irq *rec)
{
	unsigned long flags;
	int irq, rc;

	if (rec->gpio < 0 || rec->gpio >= VANTRX_GPIO_LIMIT)
		return -ENODEV;
	irq = gpio_to_irq((unsigned int)rec->gpio);
	// The probe leaves trigger and polarity at 0, which gives IRQF_TRIGGER_FALLING; trigger 1 with
	// polarity 1 would give IRQF_TRIGGER_HIGH.
	if (rec->trigger == 1)
		flags = rec->polarity == 1 ? IRQF_TRIGGER_HIGH :
					     IRQF_TRIGGER_RISING;
	else
		flags = rec->polarity == 1 ? IRQF_TRIGGER_LOW :
					     IRQF_TRIGGER_FALLING;
	flags |= IRQF_SHARED;
	// Without a handler and a cookie nothing is requested and rec->irq keeps its value. A shared
	// interrupt needs the cookie, since free_irq finds the handler by it.
	if (!rec->handler || !rec->cookie)
		return 0;
	rc = request_irq((unsigned int)irq, rec->handler, flags, "vantrx_isr",
			 rec->cookie);
	if (rc) {
		pr_warn("%s() request_irq() fail\n",
			"vantrx_gpio_interrupt_register");
		return rc;
	}
	rec->irq = irq;
	return 0;
}

void vantrx_gpio_interrupt_free(struct vantrx_gpio_irq *rec)
{
	if (rec->irq > 0 && rec->handler && rec->cookie)
		free_irq((unsigned int)rec->irq, rec->cookie);
	rec->irq = 0;
}
