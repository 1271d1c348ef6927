// Placeholder until the button service is built: no button is ever seen.
#include "btn_handle.h"

int btn_handle_init() { return 0; }
int btn_handle_callback_register(SystemBtnCallback) { return 0; }
int btn_handle_start() { return 0; }
int btn_handle_stop() { return 0; }
int btn_handle_uninit() { return 0; }
