#pragma once
// TF card service of the system module: watches card events and the mount
// table, remounts a read-only card, formats on request and reports the size.
#include <cstdint>

// Keeps the mount point (tfcard.tfcard_path), runs the self check; -1 for NULL.
int tfcard_handle_init(const char *path);
// Starts the "card_status_loop" thread; 0 or -1.
int tfcard_handle_start();
// Joins the thread (also what the module's UNINIT calls); 0.
int tfcard_handle_stop();
// Re-evaluates presence and mount now; 0.
int tfcard_handle_self_check();
// 2 mounted read-write, 1 present, 0 absent.
int is_card_mount();
// Formats and remounts the card; 0 or -1.
int tfcard_do_format();
// Total and free MB of the card; -1 (both 0) without a card mounted.
int tfcard_info_get(uint64_t *total_mb, uint64_t *free_mb);
