#ifndef HOST_LINUX_GPIO_H
#define HOST_LINUX_GPIO_H
/* GPIO lines of the SoC (linear numbers, 32 per port). On the host the board
 * model wires lines to device models (host_kernel.h). */
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
#define ARCH_NR_GPIOS 256
static inline bool gpio_is_valid(int number) { return number >= 0 && number < ARCH_NR_GPIOS; }
int gpio_request(unsigned gpio, const char *label);
void gpio_free(unsigned gpio);
int gpio_direction_input(unsigned gpio);
int gpio_direction_output(unsigned gpio, int value);
int gpio_get_value(unsigned gpio);
void gpio_set_value(unsigned gpio, int value);
int gpio_export(unsigned gpio, bool direction_may_change);
void gpio_unexport(unsigned gpio);
int gpio_to_irq(unsigned gpio);
#ifdef __cplusplus
}
#endif
#endif
