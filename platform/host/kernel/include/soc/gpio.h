/*
 * Names the pin ports and the functions a pin can take, and declares the call that applies a
 * function to pins.
 */
#ifndef HOST_SOC_GPIO_H
#define HOST_SOC_GPIO_H
/* The SoC's pin-function call. */
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
enum gpio_port { GPIO_PORT_A, GPIO_PORT_B, GPIO_PORT_C, GPIO_PORT_D };
enum gpio_function {
  GPIO_FUNC_0 = 0,
  GPIO_FUNC_1 = 1,
  GPIO_FUNC_2 = 2,
  GPIO_FUNC_3 = 3,
  GPIO_OUTPUT0 = 4,
  GPIO_OUTPUT1 = 5,
  GPIO_INPUT = 6,
};
int jzgpio_set_func(enum gpio_port port, enum gpio_function func, unsigned long pins);
#ifdef __cplusplus
}
#endif
#endif
