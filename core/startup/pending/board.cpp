// Stand-in until the board's boot steps exist on the host: nothing to do.
#include "module_entries.h"

void host_board_boot() {}
