/*
 * Defines the two link ids, both 0 until one is stored.
 */
#include "link_ids.h"

std::atomic<uint32_t> g_rf_master_id{0};
std::atomic<uint32_t> g_rf_slave_id{0};
