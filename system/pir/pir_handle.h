#pragma once
// PIR (passive infrared) watcher of the system module.

// Clear the thread and flags; 0.
int pir_handle_init();
int pir_handle_uninit();
// Starts the watcher thread; 0, or -1 when the thread cannot be made.
int pir_handle_start();
// Stops and joins the thread; 0.
int pir_handle_stop();
