// Placeholder until firmware staging is built: nothing is prepared or marked.
#include "upgrade_handle.h"

int upgrade_handle_init(char *) { return 0; }
int upgrade_handle_start() { return 0; }
