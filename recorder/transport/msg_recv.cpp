/*
 * Receives short messages in a loop and passes on the content of those that come from the paired
 * recorder intact. The task calls the check on its own thread with a stack buffer, so the callback
 * runs there too and its data pointer holds only until it returns. Callback and stop flag are
 * atomics, as other threads may set them.
 */
#include "msg_recv.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "api/rf_api.h"
#include "chunk_head.h"
#include "chunk_io.h"
#include "le_bytes.h"
#include "link_ids.h"
#include "utils_log.h"

namespace {
std::atomic<rf_msg_recv_cb> s_recv_cb{nullptr};
std::atomic<bool> s_stop{false};
// After a failed receive: a library that is down fails at once, and the task
// must not spin on it.
constexpr auto k_error_pause = std::chrono::milliseconds(100);
}  // namespace

void QorMdev_Rf_Set_Recv_Cb(rf_msg_recv_cb cb) { s_recv_cb.store(cb); }

int QorMdev_Rf_Message_Check(const void *msg, int len, uint32_t src_id) {
  if (src_id != g_rf_master_id.load()) return -1;
  const auto *p = static_cast<const uint8_t *>(msg);
  // Too short to hold the CRC word: the bytes are copied into a zeroed word, so logging them reads
  // nothing past len.
  if (len < RF_SMSG_CRC_LEN) {
    uint8_t word[RF_SMSG_CRC_LEN] = {};
    if (len > 0) std::memcpy(word, p, static_cast<size_t>(len));
    LOG_E("crc check error (%d %d)", static_cast<int>(get_le32(word)), static_cast<int>(qv_calc_crc32(p, 0)));
    return -1;
  }
  const uint32_t received = get_le32(p);
  const uint32_t computed = qv_calc_crc32(p + RF_SMSG_CRC_LEN, len - RF_SMSG_CRC_LEN);
  if (received != computed) {
    LOG_E("crc check error (%d %d)", static_cast<int>(received), static_cast<int>(computed));
    return -1;
  }
  // Loaded once, so a concurrent change cannot make it null between test and call.
  if (rf_msg_recv_cb cb = s_recv_cb.load()) cb(p + RF_SMSG_CRC_LEN, len - RF_SMSG_CRC_LEN);
  return 0;
}

void *QorMdev_Rf_Message_Recv_Task(void *) {
  uint8_t buf[RF_SMSG_MAX];
  while (!s_stop.load()) {
    std::memset(buf, 0, sizeof buf);
    uint32_t src_id = 0;
    int r = rf_chunk_io_get().recv_smsg(buf, RF_SMSG_MAX, 0, &src_id);
    if (s_stop.load()) break;
    if (r <= 0) {
      LOG_E("rf_recv_smsg_packet error:%d", r);
      std::this_thread::sleep_for(k_error_pause);
      continue;
    }
    QorMdev_Rf_Message_Check(buf, r > RF_SMSG_MAX ? RF_SMSG_MAX : r, src_id);
  }
  return nullptr;
}

void QorMdev_Rf_Message_Recv_Stop() { s_stop.store(true); }
