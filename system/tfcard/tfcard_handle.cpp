// Placeholder until the TF card service is built: there is never a card.
#include "tfcard_handle.h"

int tfcard_handle_init(const char *path) { return path == nullptr ? -1 : 0; }
int tfcard_handle_start() { return 0; }
int tfcard_handle_stop() { return 0; }
int tfcard_handle_self_check() { return 0; }
int is_card_mount() { return 0; }
int tfcard_do_format() { return 0; }
int tfcard_info_get(uint64_t *total_mb, uint64_t *free_mb) {
  if (total_mb != nullptr) *total_mb = 0;
  if (free_mb != nullptr) *free_mb = 0;
  return 0;
}
