// Frame-source channel calls.
#include <imp/imp_framesource.h>
#include <imp/imp_log.h>

#include <algorithm>
#include <cstring>

#include "media.h"

using imp_host::FsChannel;
using imp_host::media;

namespace {

// Longest wait of GetFrame and SnapFrame for a picture; they return -1 when none arrives in time.
constexpr auto kFrameWait = std::chrono::seconds(1);

bool chn_ok(int chn) { return chn >= 0 && chn < imp_host::kFsChannels; }

// The attributes make sense for the fitted sensor.
bool attr_ok(const imp_host::IspState &isp, const IMPFSChnAttr &a) {
  if (a.pixFmt != PIX_FMT_NV12) return false;
  // NV12 shares one chroma pair between 2 x 2 luma pixels, so both sides must be even.
  if (a.picWidth <= 0 || a.picHeight <= 0 || a.picWidth % 2 || a.picHeight % 2) return false;
  if (a.picWidth > isp.mode.width || a.picHeight > isp.mode.height) return false;
  if (a.outFrmRateNum <= 0 || a.outFrmRateDen <= 0) return false;
  // w x h follows the picture through sensor, crop and scaler; the last enabled stage must give
  // exactly picWidth x picHeight. On a 1920 x 1080 sensor, a 1280 x 720 crop scaled to 640 x 360
  // needs a 640 x 360 picture; without the scaler it needs 1280 x 720.
  int w = isp.mode.width, h = isp.mode.height;
  if (a.crop.enable) {
    if (a.crop.left < 0 || a.crop.top < 0 || a.crop.width <= 0 || a.crop.height <= 0 ||
        a.crop.left + a.crop.width > isp.mode.width || a.crop.top + a.crop.height > isp.mode.height)
      return false;
    w = a.crop.width;
    h = a.crop.height;
  }
  if (a.scaler.enable) {
    w = a.scaler.outwidth;
    h = a.scaler.outheight;
  }
  return w == a.picWidth && h == a.picHeight;
}

}  // namespace

extern "C" int IMP_FrameSource_CreateChn(int chnNum, IMPFSChnAttr *chn_attr) {
  if (!chn_ok(chnNum) || chn_attr == nullptr) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  FsChannel &c = m.fs[chnNum];
  if (!m.system_running || c.created || !attr_ok(m.isp, *chn_attr)) {
    IMP_LOG_ERR("Framesource", "channel %d cannot be created\n", chnNum);
    return -1;
  }
  c = FsChannel{};
  c.created = true;
  c.attr = *chn_attr;
  return 0;
}

extern "C" int IMP_FrameSource_DestroyChn(int chnNum) {
  if (!chn_ok(chnNum)) return -1;
  auto &m = media();
  {
    std::lock_guard lock(m.mu);
    FsChannel &c = m.fs[chnNum];
    if (!c.created || c.enabled) return -1;
    // This also frees the records in held, so IMPFrameInfo pointers from GetFrame that were not
    // released are invalid from here on.
    c = FsChannel{};
  }
  m.frame_cv.notify_all();
  return 0;
}

extern "C" int IMP_FrameSource_SetChnAttr(int chnNum, const IMPFSChnAttr *chnAttr) {
  if (!chn_ok(chnNum) || chnAttr == nullptr) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  FsChannel &c = m.fs[chnNum];
  if (!c.created || c.enabled || !attr_ok(m.isp, *chnAttr)) {
    IMP_LOG_ERR("Framesource", "channel %d: attributes refused\n", chnNum);
    return -1;
  }
  c.attr = *chnAttr;
  return 0;
}

extern "C" int IMP_FrameSource_GetChnAttr(int chnNum, IMPFSChnAttr *chnAttr) {
  if (!chn_ok(chnNum) || chnAttr == nullptr) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.fs[chnNum].created) return -1;
  *chnAttr = m.fs[chnNum].attr;
  return 0;
}

extern "C" int IMP_FrameSource_EnableChn(int chnNum) {
  if (!chn_ok(chnNum)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  FsChannel &c = m.fs[chnNum];
  if (!c.created) return -1;
  // Enabling an enabled channel returns 0 and leaves the thinning count alone, so a repeated call
  // does not upset the even spread.
  if (!c.enabled) c.thin.restart();  // the next sensor picture is taken
  c.enabled = true;
  return 0;
}

extern "C" int IMP_FrameSource_DisableChn(int chnNum) {
  if (!chn_ok(chnNum)) return -1;
  auto &m = media();
  {
    std::lock_guard lock(m.mu);
    FsChannel &c = m.fs[chnNum];
    if (!c.created) return -1;
    c.enabled = false;
    // A later enable must not deliver old pictures; those already in held stay with their callers.
    c.queue.clear();
  }
  // GetFrame and SnapFrame test enabled in their wait conditions, so waking them makes them return
  // -1 without sleeping out kFrameWait.
  m.frame_cv.notify_all();
  return 0;
}

extern "C" int IMP_FrameSource_SetFrameDepth(int chnNum, int depth) {
  if (!chn_ok(chnNum) || depth < 0 || depth > 8) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  FsChannel &c = m.fs[chnNum];
  if (!c.created) return -1;
  // A smaller depth drops the oldest pictures: with four queued, going from 5 to 2 leaves the
  // newest two. Depth 0 empties the queue and makes GetFrame fail.
  c.depth = depth;
  while (static_cast<int>(c.queue.size()) > depth) c.queue.pop_front();
  return 0;
}

extern "C" int IMP_FrameSource_GetFrameDepth(int chnNum, int *depth) {
  if (!chn_ok(chnNum) || depth == nullptr) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.fs[chnNum].created) return -1;
  *depth = m.fs[chnNum].depth;
  return 0;
}

extern "C" int IMP_FrameSource_GetFrame(int chnNum, IMPFrameInfo **frame) {
  if (!chn_ok(chnNum) || frame == nullptr) return -1;
  auto &m = media();
  std::unique_lock lock(m.mu);
  FsChannel &c = m.fs[chnNum];
  auto usable = [&] { return c.created && c.enabled && c.depth > 0; };
  if (!usable()) return -1;
  // The wait lets go of m.mu, so the channel can be disabled or destroyed meanwhile. That ends the
  // wait too, hence the second test of usable before the queue is touched.
  if (!m.frame_cv.wait_for(lock, kFrameWait, [&] { return !usable() || !c.queue.empty(); }) || !usable())
    return -1;
  // The record is on the heap and keeps a reference to the picture: &info stays the same when the
  // pointer moves into held, and the pixels behind virAddr are not recycled before the release.
  auto held = std::make_unique<imp_host::HeldFrame>();
  held->frame = c.queue.front();
  c.queue.pop_front();
  const imp_host::Frame &f = *held->frame;
  IMPFrameInfo &info = held->info;
  info.index = static_cast<int>(f.number % 16);
  info.pool_idx = chnNum;
  info.width = static_cast<uint32_t>(f.width);
  info.height = static_cast<uint32_t>(f.height);
  info.pixfmt = PIX_FMT_NV12;
  info.size = static_cast<uint32_t>(f.data.size());
  info.virAddr = reinterpret_cast<uintptr_t>(f.data.data());
  info.timeStamp = f.timestamp_us;
  *frame = &info;
  c.held.push_back(std::move(held));
  return 0;
}

extern "C" int IMP_FrameSource_ReleaseFrame(int chnNum, IMPFrameInfo *frame) {
  if (!chn_ok(chnNum) || frame == nullptr) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  auto &held = m.fs[chnNum].held;
  for (auto it = held.begin(); it != held.end(); ++it) {
    // Matched by address, so the caller must pass the very pointer GetFrame gave for this channel,
    // not a copy of the record. Release also works on a disabled channel.
    if (&(*it)->info == frame) {
      held.erase(it);
      return 0;
    }
  }
  return -1;
}

extern "C" int IMP_FrameSource_SnapFrame(int chnNum, IMPPixelFormat fmt, int width, int height, void *frameData,
                                         IMPFrameInfo *frame) {
  if (!chn_ok(chnNum) || fmt != PIX_FMT_NV12 || width <= 0 || height <= 0 || width % 2 || height % 2 ||
      frameData == nullptr)
    return -1;
  auto &m = media();
  imp_host::FramePtr picture;
  {
    std::unique_lock lock(m.mu);
    FsChannel &c = m.fs[chnNum];
    if (!c.created || !c.enabled) return -1;
    // Holding a reference, not just an address, keeps this picture out of the pool; a recycled
    // buffer could otherwise come back as a newer picture that compares equal to it.
    const imp_host::FramePtr before = c.latest;
    ++c.snap_waiters;
    m.frame_cv.wait_for(lock, kFrameWait, [&] { return !c.created || !c.enabled || c.latest != before; });
    --c.snap_waiters;
    if (!c.created || !c.enabled || c.latest == before) return -1;
    picture = c.latest;
  }
  // Scaling needs no lock, as picture holds its own reference. frameData must have room for width
  // x height x 3 / 2 bytes: 345600 for 640 x 360.
  imp_host::scale_nv12(*picture, static_cast<uint8_t *>(frameData), width, height);
  if (frame != nullptr) {
    *frame = IMPFrameInfo{};
    frame->pool_idx = chnNum;
    frame->width = static_cast<uint32_t>(width);
    frame->height = static_cast<uint32_t>(height);
    frame->pixfmt = PIX_FMT_NV12;
    frame->size = static_cast<uint32_t>(imp_host::Frame::nv12_size(width, height));
    frame->virAddr = reinterpret_cast<uintptr_t>(frameData);
    frame->timeStamp = picture->timestamp_us;
  }
  return 0;
}
