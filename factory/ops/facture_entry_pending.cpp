// Stand-in for the facture module's restart callback until the module is
// linked: no callback is ever stored.
#include "facture_entry.h"
#include "utils_log.h"

int facture_handle_restart_callback(void *) {
  LOG_E("restart_callback is NULL");
  return 0;
}
