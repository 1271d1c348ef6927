#pragma once
// The RF ids of the two ends of the recorder link, process-wide: the paired
// recorder's (the master id: the remote of every send and the only sender whose
// short messages are taken) and the camera's own (the slave id). Written at the
// transport's init and by pairing, read by the send and receive paths.
#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> g_rf_master_id;
extern std::atomic<uint32_t> g_rf_slave_id;
