// Video analysis groups and channels (see include/imp/imp_ivs.h).
#include <imp/imp_ivs.h>
#include <imp/imp_log.h>

#include <chrono>

#include "media.h"

using imp_host::IvsChannel;
using imp_host::media;

namespace {

// Runs caller-supplied analysis interfaces on pictures that arrive in a channel's one-picture
// slot. A channel is created, registered to a group and then started; polling waits for the slot
// to fill, and getting a result empties it and runs the interface's steps on the calling thread.
// Channel state lives in the shared media object under its mutex, but the interface's callbacks
// run with that mutex released, and a busy flag makes channel destruction wait for init and
// analysis. Teardown goes the other way: unregister, destroy the channel, then its group.
constexpr const char *kTag = "IVS";

bool grp_ok(int grp) { return grp >= 0 && grp < imp_host::kIvsGroups; }
bool chn_ok(int chn) { return chn >= 0 && chn < imp_host::kIvsChannels; }

// Ends every wait on the channel (call with the media lock held).
void wake_waiters(IvsChannel &c) {
  // A poller compares the epoch with the one it saw on entry, so this ends its wait although no
  // picture came. Dropping the pending picture keeps a stale one from being served after a
  // restart.
  ++c.epoch;
  c.pending.reset();
  media().ivs_cv.notify_all();
}

}  // namespace

extern "C" int IMP_IVS_CreateGroup(int GrpNum) {
  if (!grp_ok(GrpNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.system_running || m.ivs_group_created[GrpNum]) return -1;
  m.ivs_group_created[GrpNum] = true;
  return 0;
}

extern "C" int IMP_IVS_DestroyGroup(int GrpNum) {
  if (!grp_ok(GrpNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.ivs_group_created[GrpNum]) return -1;
  for (const IvsChannel &c : m.ivs)
    if (c.created && c.group == GrpNum) return -1;  // a channel still registered
  m.ivs_group_created[GrpNum] = false;
  return 0;
}

extern "C" int IMP_IVS_CreateChn(int ChnNum, IMPIVSInterface *handler) {
  if (!chn_ok(ChnNum) || handler == nullptr) return -1;
  auto &m = media();
  {
    std::lock_guard lock(m.mu);
    IvsChannel &c = m.ivs[ChnNum];
    if (c.created) return -1;
    // Claimed before the lock is released, so a second create for the same number fails while init
    // still runs.
    c.created = true;
    c.iface = handler;
    c.busy = true;  // nobody uses it before its init ran
  }
  const int ret = handler->init != nullptr ? handler->init(handler) : 0;
  std::lock_guard lock(m.mu);
  IvsChannel &c = m.ivs[ChnNum];
  c.busy = false;
  if (ret < 0) {
    IMP_LOG_ERR(kTag, "channel %d: interface init failed (%d)\n", ChnNum, ret);
    // The reset would put the epoch back to 0. Carrying it on, say from 7 to 8, lets a poller that
    // noted 7 still see a change.
    const uint64_t epoch = c.epoch + 1;
    c = IvsChannel{};
    c.epoch = epoch;
    return -1;
  }
  m.ivs_cv.notify_all();
  return 0;
}

extern "C" int IMP_IVS_DestroyChn(int ChnNum) {
  if (!chn_ok(ChnNum)) return -1;
  auto &m = media();
  IMPIVSInterface *iface = nullptr;
  {
    std::unique_lock lock(m.mu);
    IvsChannel &c = m.ivs[ChnNum];
    if (!c.created || c.group >= 0) return -1;  // unregister first
    // The wait releases the mutex, so a running reader can finish and clear busy before the
    // channel is reset.
    m.ivs_cv.wait(lock, [&c] { return !c.busy; });
    iface = c.iface;
    const uint64_t epoch = c.epoch + 1;
    c = IvsChannel{};
    c.epoch = epoch;
  }
  m.ivs_cv.notify_all();
  if (iface != nullptr && iface->exit != nullptr) iface->exit(iface);
  return 0;
}

extern "C" int IMP_IVS_RegisterChn(int GrpNum, int ChnNum) {
  if (!grp_ok(GrpNum) || !chn_ok(ChnNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  IvsChannel &c = m.ivs[ChnNum];
  if (!m.ivs_group_created[GrpNum] || !c.created || c.group >= 0) return -1;
  c.group = GrpNum;
  return 0;
}

extern "C" int IMP_IVS_UnRegisterChn(int ChnNum) {
  if (!chn_ok(ChnNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  IvsChannel &c = m.ivs[ChnNum];
  if (!c.created || c.group < 0) return -1;
  c.group = -1;
  // Registering again does not resume delivery; it takes a new start call.
  c.receiving = false;
  wake_waiters(c);
  return 0;
}

extern "C" int IMP_IVS_StartRecvPic(int ChnNum) {
  if (!chn_ok(ChnNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  IvsChannel &c = m.ivs[ChnNum];
  if (!c.created || c.group < 0) return -1;
  c.receiving = true;
  return 0;
}

extern "C" int IMP_IVS_StopRecvPic(int ChnNum) {
  if (!chn_ok(ChnNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  IvsChannel &c = m.ivs[ChnNum];
  if (!c.created || !c.receiving) return -1;
  c.receiving = false;
  wake_waiters(c);
  return 0;
}

// Returns 0 only when a picture is waiting. A negative timeout waits without limit, 0 just checks,
// and 50 waits up to 50 ms. The picture stays in the slot for IMP_IVS_GetResult.
extern "C" int IMP_IVS_PollingResult(int ChnNum, int timeoutMs) {
  if (!chn_ok(ChnNum)) return -1;
  auto &m = media();
  std::unique_lock lock(m.mu);
  IvsChannel &c = m.ivs[ChnNum];
  if (!c.created || !c.receiving) return -1;
  const uint64_t epoch = c.epoch;
  auto ready = [&c, epoch] { return c.epoch != epoch || c.pending != nullptr; };
  if (timeoutMs < 0) {
    m.ivs_cv.wait(lock, ready);
  } else if (!m.ivs_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return -1;
  }
  // A stop and restart during the wait may leave a fresh picture here, but the changed epoch still
  // fails this poll.
  return c.epoch == epoch && c.pending != nullptr ? 0 : -1;
}

extern "C" int IMP_IVS_GetResult(int ChnNum, void **result) {
  if (!chn_ok(ChnNum) || result == nullptr) return -1;
  auto &m = media();
  imp_host::FramePtr frame;
  IMPIVSInterface *iface = nullptr;
  {
    std::lock_guard lock(m.mu);
    IvsChannel &c = m.ivs[ChnNum];
    if (!c.created || c.busy || c.pending == nullptr) return -1;
    // Emptying the slot first lets a picture that arrives during the analysis wait for the next
    // call. The local reference keeps this one alive while the interface reads it unlocked.
    frame = std::move(c.pending);
    c.pending.reset();
    c.busy = true;
    iface = c.iface;
  }
  IMPFrameInfo info = imp_host::frame_info(*frame);
  int ret = 0;
  // Absent steps are skipped and a negative return stops the chain, so a processAsync returning -1
  // means getResult is not called. An absent getResult is a failure, as there is nothing to hand
  // out.
  if (iface->preProcessSync != nullptr) ret = iface->preProcessSync(iface, &info);
  if (ret >= 0 && iface->processAsync != nullptr) ret = iface->processAsync(iface, &info);
  if (ret >= 0) ret = iface->getResult != nullptr ? iface->getResult(iface, result) : -1;
  {
    std::lock_guard lock(m.mu);
    m.ivs[ChnNum].busy = false;
  }
  m.ivs_cv.notify_all();
  return ret >= 0 ? 0 : -1;
}

extern "C" int IMP_IVS_ReleaseResult(int ChnNum, void *result) {
  if (!chn_ok(ChnNum)) return -1;
  auto &m = media();
  IMPIVSInterface *iface = nullptr;
  {
    std::lock_guard lock(m.mu);
    const IvsChannel &c = m.ivs[ChnNum];
    if (!c.created) return -1;
    iface = c.iface;
  }
  if (iface->releaseResult == nullptr) return 0;
  return iface->releaseResult(iface, result) >= 0 ? 0 : -1;
}
