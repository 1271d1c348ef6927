// Encoder group and channel calls.
#include <imp/imp_encoder.h>
#include <imp/imp_log.h>

#include "media.h"

using imp_host::EncoderChannel;
using imp_host::media;

namespace {

bool group_ok(int grp) { return grp >= 0 && grp < imp_host::kEncGroups; }
bool chn_ok(int chn) { return chn >= 0 && chn < imp_host::kEncChannels; }

// The codec type sits in the top byte of the profile value: 0x01000000 gives type 1, whatever the
// lower 24 bits hold.
IMPEncoderEncType type_of(IMPEncoderProfile p) {
  return static_cast<IMPEncoderEncType>(static_cast<uint32_t>(p) >> 24);
}

bool profile_ok(IMPEncoderProfile p) {
  return p == IMP_ENC_PROFILE_AVC_BASELINE || p == IMP_ENC_PROFILE_HEVC_MAIN || p == IMP_ENC_PROFILE_JPEG;
}

bool mode_ok(IMPEncoderRcMode m) {
  return m == IMP_ENC_RC_MODE_FIXQP || m == IMP_ENC_RC_MODE_CBR || m == IMP_ENC_RC_MODE_VBR ||
         m == IMP_ENC_RC_MODE_CAPPED_VBR || m == IMP_ENC_RC_MODE_CAPPED_QUALITY;
}

// Sizes must be even because 4:2:0 chroma has half the width and height. A zero in either half of
// the frame rate would break the codec's time base. Only JPEG may go without a GOP length, having
// no pictures that depend on others.
bool attr_ok(const IMPEncoderChnAttr &a) {
  const IMPEncoderEncAttr &e = a.encAttr;
  if (!profile_ok(e.eProfile) || !mode_ok(a.rcAttr.attrRcMode.rcMode)) return false;
  if (e.uWidth == 0 || e.uHeight == 0 || e.uWidth % 2 || e.uHeight % 2 || e.uWidth > 4096 || e.uHeight > 4096)
    return false;
  if (a.rcAttr.outFrmRate.frmRateNum == 0 || a.rcAttr.outFrmRate.frmRateDen == 0) return false;
  if (type_of(e.eProfile) != IMP_ENC_TYPE_JPEG && a.gopAttr.uGopLength == 0) return false;
  return true;
}

// The channel, or nullptr.
std::shared_ptr<EncoderChannel> channel(int chn) {
  if (!chn_ok(chn)) return nullptr;
  auto &m = media();
  // The lock covers only the copy of the pointer. That copy keeps the channel alive for the caller
  // even if IMP_Encoder_DestroyChn empties the slot meanwhile, and the call on it then runs under
  // the channel's own lock.
  std::lock_guard lock(m.mu);
  return m.enc[chn];
}

}  // namespace

extern "C" int IMP_Encoder_CreateGroup(int encGroup) {
  if (!group_ok(encGroup)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  // Creating a group twice is an error, as is creating one before the system runs.
  if (!m.system_running || m.enc_group_created[encGroup]) return -1;
  m.enc_group_created[encGroup] = true;
  return 0;
}

extern "C" int IMP_Encoder_DestroyGroup(int encGroup) {
  if (!group_ok(encGroup)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.enc_group_created[encGroup]) return -1;
  m.enc_group_created[encGroup] = false;
  // Its channels go out of the group with it: they stay, but receive nothing
  // until registered in a group again.
  for (int &g : m.enc_registered_group)
    if (g == encGroup) g = -1;
  return 0;
}

extern "C" int IMP_Encoder_SetDefaultParam(IMPEncoderChnAttr *chnAttr, IMPEncoderProfile profile,
                                           IMPEncoderRcMode rcMode, uint16_t uWidth, uint16_t uHeight,
                                           uint32_t frmRateNum, uint32_t frmRateDen, uint32_t uGopLength,
                                           int uMaxSameSenceCnt, int iInitialQP, uint32_t uTargetBitRate) {
  // All checks come before the first write, so a refused call leaves the caller's struct as it
  // was.
  if (chnAttr == nullptr || !profile_ok(profile) || !mode_ok(rcMode) || uWidth == 0 || uHeight == 0 ||
      uWidth % 2 || uHeight % 2 || frmRateNum == 0 || frmRateDen == 0)
    return -1;
  *chnAttr = IMPEncoderChnAttr{};
  IMPEncoderEncAttr &e = chnAttr->encAttr;
  e.eProfile = profile;
  e.uLevel = profile == IMP_ENC_PROFILE_HEVC_MAIN ? 41 : 40;
  e.uWidth = uWidth;
  e.uHeight = uHeight;
  chnAttr->rcAttr.outFrmRate = {frmRateNum, frmRateDen};
  IMPEncoderAttrRcMode &rc = chnAttr->rcAttr.attrRcMode;
  rc.rcMode = rcMode;
  const auto qp = static_cast<int16_t>(iInitialQP);
  // The peak is a third above the target, rounded down: 1500 gives 2000.
  const uint32_t max_rate = uTargetBitRate * 4 / 3;
  switch (rcMode) {
    case IMP_ENC_RC_MODE_FIXQP:
      // Only fixed QP needs a real value here, so a negative one becomes 30; the other modes store
      // it as given.
      rc.attrFixQp.iInitialQP = iInitialQP >= 0 ? qp : 30;
      break;
    case IMP_ENC_RC_MODE_CBR:
      rc.attrCbr = {uTargetBitRate, qp, 15, 48, -1, -1, 0, max_rate};
      break;
    case IMP_ENC_RC_MODE_VBR:
      rc.attrVbr = {uTargetBitRate, max_rate, qp, 15, 48, -1, -1, 0, max_rate};
      break;
    // Capped VBR and capped quality share one layout, and IMP_Encoder_SetChnBitRate writes both
    // through the same member.
    default:
      rc.attrCappedVbr = {uTargetBitRate, max_rate, qp, 15, 48, -1, -1, 0, max_rate, 42};
      break;
  }
  chnAttr->gopAttr.uGopCtrlMode = 2;
  chnAttr->gopAttr.uGopLength = static_cast<uint16_t>(uGopLength);
  chnAttr->gopAttr.uMaxSameSenceCnt = static_cast<uint32_t>(uMaxSameSenceCnt);
  return 0;
}

extern "C" int IMP_Encoder_CreateChn(int encChn, const IMPEncoderChnAttr *attr) {
  if (!chn_ok(encChn) || attr == nullptr) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  // A channel number in use must be destroyed before it can be created again.
  if (!m.system_running || m.enc[encChn] || !attr_ok(*attr)) {
    IMP_LOG_ERR("Encoder", "channel %d cannot be created\n", encChn);
    return -1;
  }
  // A size of 0 means none was set: the buffer then gets half a byte per pixel, but at least 64
  // KiB. 1920x1080 gives 1036800 bytes, while 320x240 would give 38400 and is raised to 65536.
  uint32_t size = m.enc_buffer_size[encChn];
  if (size == 0) size = std::max<uint32_t>(64 * 1024, attr->encAttr.uWidth * attr->encAttr.uHeight / 2);
  m.enc[encChn] = std::make_shared<EncoderChannel>(encChn, *attr, m.enc_max_streams[encChn], size);
  return 0;
}

extern "C" int IMP_Encoder_DestroyChn(int encChn) {
  if (!chn_ok(encChn)) return -1;
  auto &m = media();
  // The slot is emptied under the lock, so no new call finds the channel, but it is closed outside
  // it: close joins the worker, which may be in the middle of a picture, and holding the lock
  // would stall the other encoder calls. It also wakes callers waiting in poll, who get -1.
  std::shared_ptr<EncoderChannel> c;
  {
    std::lock_guard lock(m.mu);
    c = std::move(m.enc[encChn]);
    m.enc[encChn].reset();
  }
  if (!c) return -1;
  c->close();
  return 0;
}

extern "C" int IMP_Encoder_GetChnAttr(int encChn, IMPEncoderChnAttr *attr) {
  auto c = channel(encChn);
  if (!c || attr == nullptr) return -1;
  *attr = c->attr();
  return 0;
}

extern "C" int IMP_Encoder_RegisterChn(int encGroup, int encChn) {
  if (!group_ok(encGroup) || !chn_ok(encChn)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  // A channel is in one group at a time, with -1 standing for none, so moving it takes an
  // unregister first.
  if (!m.enc_group_created[encGroup] || !m.enc[encChn] || m.enc_registered_group[encChn] >= 0) return -1;
  m.enc_registered_group[encChn] = encGroup;
  return 0;
}

extern "C" int IMP_Encoder_UnRegisterChn(int encChn) {
  if (!chn_ok(encChn)) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (m.enc_registered_group[encChn] < 0) return -1;
  m.enc_registered_group[encChn] = -1;
  return 0;
}

extern "C" int IMP_Encoder_Query(int encChn, IMPEncoderChnStat *encChnStat) {
  if (!chn_ok(encChn) || encChnStat == nullptr) return -1;
  auto &m = media();
  std::shared_ptr<EncoderChannel> c;
  // Filled in a local so that the caller's struct is written only on success. The registration is
  // media state, read under its lock; query adds the rest under the channel's lock and leaves
  // registered alone.
  IMPEncoderChnStat stat{};
  {
    std::lock_guard lock(m.mu);
    c = m.enc[encChn];
    stat.registered = m.enc_registered_group[encChn] >= 0;
  }
  if (!c) return -1;
  c->query(&stat);
  *encChnStat = stat;
  return 0;
}

// Starting a channel that already runs succeeds and changes nothing; a closed one returns -1.
extern "C" int IMP_Encoder_StartRecvPic(int encChn) {
  auto c = channel(encChn);
  return c ? c->start() : -1;
}

// Returns only after the worker has ended; pictures still waiting for it are dropped.
extern "C" int IMP_Encoder_StopRecvPic(int encChn) {
  auto c = channel(encChn);
  return c ? c->stop() : -1;
}

// The count is kept by number even when no channel exists, and IMP_Encoder_CreateChn picks it up
// later. A live channel takes it at once, which may let a waiting picture through.
extern "C" int IMP_Encoder_SetMaxStreamCnt(int encChn, int nrMaxStream) {
  if (!chn_ok(encChn) || nrMaxStream < 1 || nrMaxStream > 16) return -1;
  auto &m = media();
  std::shared_ptr<EncoderChannel> c;
  {
    std::lock_guard lock(m.mu);
    m.enc_max_streams[encChn] = nrMaxStream;
    c = m.enc[encChn];
  }
  if (c) c->set_max_streams(nrMaxStream);
  return 0;
}

extern "C" int IMP_Encoder_GetMaxStreamCnt(int encChn, int *nrMaxStream) {
  if (!chn_ok(encChn) || nrMaxStream == nullptr) return -1;
  auto &m = media();
  std::lock_guard lock(m.mu);
  *nrMaxStream = m.enc_max_streams[encChn];
  return 0;
}

// The wait holds no media lock, so other channels carry on meanwhile. A timeout and a closed
// channel both return -1.
extern "C" int IMP_Encoder_PollingStream(int encChn, uint32_t timeoutMsec) {
  auto c = channel(encChn);
  return c ? c->poll(timeoutMsec) : -1;
}

// The last argument is unnamed and has no effect; waiting for a picture is the job of
// IMP_Encoder_PollingStream.
extern "C" int IMP_Encoder_GetStream(int encChn, IMPEncoderStream *stream, bool) {
  auto c = channel(encChn);
  return c && stream != nullptr ? c->get(stream) : -1;
}

// Giving a picture back can make room in the stream buffer, which wakes a worker held up for it.
extern "C" int IMP_Encoder_ReleaseStream(int encChn, IMPEncoderStream *stream) {
  auto c = channel(encChn);
  return c && stream != nullptr ? c->release(stream) : -1;
}

// The request stays pending until an IDR picture has really come out of the codec.
extern "C" int IMP_Encoder_RequestIDR(int encChn) {
  auto c = channel(encChn);
  if (!c || c->is_jpeg()) return -1;
  c->request_idr();
  return 0;
}

extern "C" int IMP_Encoder_GetChnGopAttr(int encChn, IMPEncoderGopAttr *gopAttr) {
  auto c = channel(encChn);
  if (!c || gopAttr == nullptr) return -1;
  *gopAttr = c->attr().gopAttr;
  return 0;
}

// A new length reopens the codec before the next picture, so the stream goes on with an IDR; the
// same length does not.
extern "C" int IMP_Encoder_SetChnGopAttr(int encChn, const IMPEncoderGopAttr *gopAttr) {
  auto c = channel(encChn);
  return c && gopAttr != nullptr ? c->set_gop(*gopAttr) : -1;
}

// In CBR mode the maximum is checked but not stored. Fixed QP has no rate to set and returns -1.
extern "C" int IMP_Encoder_SetChnBitRate(int encChn, int iTargetBitRate, int iMaxBitRate) {
  auto c = channel(encChn);
  return c ? c->set_bitrate(iTargetBitRate, iMaxBitRate) : -1;
}

extern "C" int IMP_Encoder_GetChnFrmRate(int encChn, IMPEncoderFrmRate *pstFps) {
  auto c = channel(encChn);
  if (!c || pstFps == nullptr) return -1;
  *pstFps = c->attr().rcAttr.outFrmRate;
  return 0;
}

// Restarts the choice of which pictures to keep and reopens the codec, since its time base comes
// from the rate.
extern "C" int IMP_Encoder_SetChnFrmRate(int encChn, const IMPEncoderFrmRate *pstFps) {
  auto c = channel(encChn);
  return c && pstFps != nullptr ? c->set_frame_rate(*pstFps) : -1;
}
