// Placeholder until the PIR service is built: no motion is ever seen.
#include "pir_handle.h"

int pir_handle_init() { return 0; }
int pir_handle_uninit() { return 0; }
int pir_handle_start() { return 0; }
int pir_handle_stop() { return 0; }
