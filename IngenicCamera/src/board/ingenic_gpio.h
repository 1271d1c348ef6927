#pragma once
// The board's GPIO lines by logical line (E_SDK_GPIO_*, sdk_gpio.h): the board
// map turns a line into its sysfs GPIO number, direction and active level.
// Every access opens, writes or reads and closes the line's sysfs file under
// "/sys/class/gpio/"; nothing is locked.
#include "sdk_gpio.h"

// Exports every line of the map, sets its direction and puts each output at
// its initial logical value. 0.
int ingenic_gpio_init();
// Nothing to undo. 0.
int ingenic_gpio_uninit();

// Drives an output line: value 1 on / active, 0 off. 1 written; 0 when the
// line's value file cannot be opened; -1 refused (a line not on this board,
// an input line, a value other than 0 and 1).
int ingenic_gpio_set(int type, int value);
// Reads an input line: 1 active, 0 inactive; -1 refused (a line not on this
// board, an output line) or when the value file cannot be read or holds
// something other than 0 or 1.
int ingenic_gpio_get(int type);
