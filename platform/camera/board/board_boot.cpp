// The camera's boot loads its kernel modules and makes its device nodes before
// camd is started: nothing is left for camd to do.
#include "board_boot.h"

void board_boot() {}
