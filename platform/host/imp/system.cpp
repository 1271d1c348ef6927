// System calls: start and end, the media clock, the bind graph.
#include <imp/imp_log.h>
#include <imp/imp_system.h>

#include "media.h"

using imp_host::media;

extern "C" int IMP_System_Init(void) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  // Both refusals return -1, and the log alone tells them apart; a running system is named first
  // when both reasons hold.
  if (m.system_running || !m.isp.sensor_enabled) {
    IMP_LOG_ERR("System", "IMP_System_Init: %s\n", m.system_running ? "already running" : "sensor not enabled");
    return -1;
  }
  m.system_running = true;
  m.clock_base = std::chrono::steady_clock::now();
  // Starting again drops what an earlier IMP_System_RebaseTimeStamp() added.
  m.clock_offset_us = 0;
  return 0;
}

extern "C" int IMP_System_Exit(void) {
  auto &m = media();
  {
    std::lock_guard lock(m.mu);
    if (!m.system_running) return -1;
    // Cleared under the lock, so of two threads calling this at once only one gets past the check
    // and goes on to tear_down().
    m.system_running = false;
  }
  m.tear_down();
  return 0;
}

extern "C" uint64_t IMP_System_GetTimeStamp(void) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  return static_cast<uint64_t>(m.now_us());
}

extern "C" int IMP_System_RebaseTimeStamp(uint64_t basets) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  // The difference is added to the offset, not stored over it: with now_us() at 5000 and basets
  // 1000 the offset falls by 4000.
  m.clock_offset_us += static_cast<int64_t>(basets) - m.now_us();
  return 0;
}

namespace {

bool source_exists(const imp_host::Media &m, const IMPCell &c) {
  // The range test must come before the index into m.fs; cells of other devices pass here.
  if (c.deviceID == DEV_ID_FS) return c.groupID >= 0 && c.groupID < imp_host::kFsChannels && m.fs[c.groupID].created;
  return true;
}

bool destination_exists(const imp_host::Media &m, const IMPCell &c) {
  if (c.deviceID == DEV_ID_ENC)
    return c.groupID >= 0 && c.groupID < imp_host::kEncGroups && m.enc_group_created[c.groupID];
  return true;
}

}  // namespace

extern "C" int IMP_System_Bind(IMPCell *srcCell, IMPCell *dstCell) {
  if (srcCell == nullptr || dstCell == nullptr) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  // The short circuit keeps graph.bind() from being called until the system runs and both checks
  // have passed.
  if (!m.system_running || !source_exists(m, *srcCell) || !destination_exists(m, *dstCell) ||
      m.graph.bind(*srcCell, *dstCell) != 0) {
    IMP_LOG_ERR("System", "bind {%d,%d,%d} -> {%d,%d,%d} refused\n", srcCell->deviceID, srcCell->groupID,
                srcCell->outputID, dstCell->deviceID, dstCell->groupID, dstCell->outputID);
    return -1;
  }
  return 0;
}

extern "C" int IMP_System_UnBind(IMPCell *srcCell, IMPCell *dstCell) {
  if (srcCell == nullptr || dstCell == nullptr) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  // Unbinding does not ask for a running system or existing ends; the graph's own result is
  // returned.
  return m.graph.unbind(*srcCell, *dstCell);
}
