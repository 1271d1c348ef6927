#pragma once
// Reset-button watcher of the system module (the "btn_loop" thread).
#include "sdk_button.h"

// Clears the thread and the stop flag; 0.
int btn_handle_init();
// Stores the callback (a later registration replaces it); 0.
int btn_handle_callback_register(SystemBtnCallback callback);
// Starts the watcher thread; 0 or -1.
int btn_handle_start();
// Stops and joins the thread; 0.
int btn_handle_stop();
// As stop; 0.
int btn_handle_uninit();
