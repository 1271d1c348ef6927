/*
 * Holds the RF call table behind an atomic pointer. Only the pointer is stored, so a replacement
 * table must outlive its use.
 */
#include "chunk_io.h"

#include <atomic>

#include "api/rf_api.h"

namespace {
constexpr rf_chunk_io k_rf_library = {
    {rf_send_smsg_packet, rf_send_audio_packet, rf_send_video_packet},
    rf_recv_smsg_packet,
};
std::atomic<const rf_chunk_io *> s_io{&k_rf_library};
}  // namespace

const rf_chunk_io &rf_chunk_io_get() { return *s_io.load(std::memory_order_acquire); }

void rf_chunk_io_set(const rf_chunk_io *io) { s_io.store(io ? io : &k_rf_library, std::memory_order_release); }
