// Stand-in until the main system is built: every operation succeeds and does nothing.
#include "module_entries.h"

int main_system_init(main_led_param *) { return 0; }
int main_system_start() { return 0; }
int main_system_stop() { return 0; }
int main_system_uninit() { return 0; }
int main_system_led_set(const main_led_param *) { return 0; }
int main_system_led_get(main_led_param *) { return 0; }
int main_system_btn_register(main_btn_callback) { return 0; }
