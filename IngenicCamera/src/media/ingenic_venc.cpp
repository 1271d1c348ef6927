// Encoder channel attributes, creation, destruction, start and stop.
#include "ingenic_venc.h"

#include <imp/imp_encoder.h>
#include <imp/imp_framesource.h>
#include <imp/imp_log.h>

#include <cstdio>
#include <cstring>

#include "utils_log.h"

namespace {

constexpr const char *kTag = "ingenic_venc";
// Start and stop switch only the encoder for this channel and leave the frame source alone.
constexpr int kSnapChannel = 2;
// Above this main-stream frame rate every channel keeps three stream buffers.
constexpr float kManyStreamsFps = 20.0f;

// On an unknown type *profile is not written, so the caller's zeroed value stays.
bool profile_of(int type, IMPEncoderProfile *profile) {
  switch (type) {
    case INGENIC_PAYLOAD_H264:
      *profile = IMP_ENC_PROFILE_AVC_BASELINE;
      return true;
    case INGENIC_PAYLOAD_H265:
      *profile = IMP_ENC_PROFILE_HEVC_MAIN;
      return true;
    case INGENIC_PAYLOAD_JPEG:
      *profile = IMP_ENC_PROFILE_JPEG;
      return true;
    default:
      return false;
  }
}

// bitrate x 4 / 3 (integer arithmetic, without overflow).
uint32_t four_thirds(int32_t bitrate) { return static_cast<uint32_t>(int64_t{bitrate} * 4 / 3); }

// The variable-rate attributes shared by VBR, capped VBR and capped quality.
IMPEncoderAttrCappedVbr vbr_attr(const venc_chn_info &c) {
  IMPEncoderAttrCappedVbr a{};
  a.uTargetBitRate = static_cast<uint32_t>(c.bitrate);
  // The peak lies a third above the target: a bitrate of 3000 gives 4000, and 1000 gives 1333
  // after truncation.
  a.uMaxBitRate = four_thirds(c.bitrate);
  a.iInitialQP = -1;
  a.iMinQP = static_cast<int16_t>(c.minqp);
  a.iMaxQP = static_cast<int16_t>(c.maxqp);
  a.iIPDelta = -1;
  a.iPBDelta = -1;
  a.eRcOptions = 17;
  // A starting value: capped VBR replaces it with twice the bitrate, while VBR and capped quality
  // keep it.
  a.uMaxPictureSize = four_thirds(c.bitrate);
  return a;
}

// Fills the rate-control attributes for the channel's mode; false for a mode
// the encoder does not offer (the attributes stay unset).
bool rc_attr(const venc_chn_info &c, IMPEncoderAttrRcMode *rc) {
  switch (c.cvbr) {
    case IMP_ENC_RC_MODE_FIXQP:
      rc->rcMode = IMP_ENC_RC_MODE_FIXQP;
      // A fixed QP needs neither a target rate nor QP limits, so the channel's bitrate, minqp and
      // maxqp are not used in this mode.
      rc->attrFixQp.iInitialQP = 38;
      return true;
    case IMP_ENC_RC_MODE_CBR: {
      rc->rcMode = IMP_ENC_RC_MODE_CBR;
      // The modes share storage in a union, so only the member that matches rcMode may be filled
      // or read. CBR carries no peak rate; four_thirds serves only the picture size here.
      IMPEncoderAttrCbr &a = rc->attrCbr;
      a.uTargetBitRate = static_cast<uint32_t>(c.bitrate);
      a.iInitialQP = -1;
      a.iMinQP = static_cast<int16_t>(c.minqp);
      a.iMaxQP = static_cast<int16_t>(c.maxqp);
      a.iIPDelta = -1;
      a.iPBDelta = -1;
      a.eRcOptions = 17;
      a.uMaxPictureSize = four_thirds(c.bitrate);
      return true;
    }
    case IMP_ENC_RC_MODE_VBR: {
      rc->rcMode = IMP_ENC_RC_MODE_VBR;
      // Plain VBR has a structure of its own, so the shared values are copied field by field; the
      // two capped modes below take the result whole.
      const IMPEncoderAttrCappedVbr v = vbr_attr(c);
      IMPEncoderAttrVbr &a = rc->attrVbr;
      a.uTargetBitRate = v.uTargetBitRate;
      a.uMaxBitRate = v.uMaxBitRate;
      a.iInitialQP = v.iInitialQP;
      a.iMinQP = v.iMinQP;
      a.iMaxQP = v.iMaxQP;
      a.iIPDelta = v.iIPDelta;
      a.iPBDelta = v.iPBDelta;
      a.eRcOptions = v.eRcOptions;
      a.uMaxPictureSize = v.uMaxPictureSize;
      return true;
    }
    case IMP_ENC_RC_MODE_CAPPED_VBR:
      rc->rcMode = IMP_ENC_RC_MODE_CAPPED_VBR;
      rc->attrCappedVbr = vbr_attr(c);
      // Doubling in 64 bits keeps a large bitrate from overflowing before the cast: 3000 gives
      // 6000 instead of the shared 4000.
      rc->attrCappedVbr.uMaxPictureSize = static_cast<uint32_t>(int64_t{c.bitrate} * 2);
      rc->attrCappedVbr.uMaxPSNR = 42;
      return true;
    case IMP_ENC_RC_MODE_CAPPED_QUALITY:
      rc->rcMode = IMP_ENC_RC_MODE_CAPPED_QUALITY;
      rc->attrCappedQuality = vbr_attr(c);
      // Set after the assignment, which would otherwise overwrite it with the shared 17.
      rc->attrCappedQuality.eRcOptions = 1;
      rc->attrCappedQuality.uMaxPSNR = 42;
      return true;
    default:
      return false;
  }
}

// Must list the same modes as the switch in rc_attr; a mode added to one has to be added to the
// other.
bool rc_mode_supported(int mode) {
  return mode == IMP_ENC_RC_MODE_FIXQP || mode == IMP_ENC_RC_MODE_CBR || mode == IMP_ENC_RC_MODE_VBR ||
         mode == IMP_ENC_RC_MODE_CAPPED_VBR || mode == IMP_ENC_RC_MODE_CAPPED_QUALITY;
}

// Undoes the first steps of a channel creation that failed later on.
void destroy_partial(int chn, bool encoder_chn, bool group, bool fs) {
  // The reverse of the creation order: the encoder channel goes before its group, and the frame
  // source last. Each flag says whether that step had succeeded.
  if (encoder_chn) IMP_Encoder_DestroyChn(chn);
  if (group) IMP_Encoder_DestroyGroup(chn);
  if (fs) IMP_FrameSource_DestroyChn(chn);
}

// Guards the indexing of the per-channel arrays.
bool stream_channel(int chn) { return chn >= 0 && chn < INGENIC_VIDEO_CHANNELS; }

}  // namespace

int ingenic_venc_fps(float framerate) {
  // Written as a negation because a comparison with NaN is false, so NaN ends up here together
  // with 0.5 and negative rates.
  if (!(framerate >= 1.0f)) return 0;
  // The limit is applied before the cast, since converting a float that does not fit an int is
  // undefined. 29.97 gives 29.
  return framerate >= 1000.0f ? 1000 : static_cast<int>(framerate);
}

// Rebuilds the sensor description and all channels, even when only one channel's settings changed.
// It touches no hardware; ingenic_isp_init and ingenic_venc_Init use the result later.
int ingenic_venc_param_set(ingenic_video_attr *attr, const venc_info *venc, const isp_info *isp) {
  if (attr == nullptr || venc == nullptr || isp == nullptr) return -1;
  // Later steps rely on the zeros: the I2C type below gets its terminator from them, and a skipped
  // channel keeps empty encoder attributes.
  std::memset(attr, 0, sizeof *attr);
  std::snprintf(attr->sensor.name, sizeof attr->sensor.name, "%s", isp->sensor_name);
  attr->sensor.cbus_type = static_cast<IMPSensorControlBusType>(isp->sersor_cubs_type);
  // The I2C device type is the sensor name too (no table name is longer).
  const size_t type_len = strnlen(isp->sensor_name, sizeof attr->sensor.i2c.type - 1);
  // At most the size less one byte is copied, so the last byte stays zero and the string stays
  // terminated.
  std::memcpy(attr->sensor.i2c.type, isp->sensor_name, type_len);
  attr->sensor.i2c.addr = isp->sersor_i2c_addr;

  int result = 0;
  for (int n = 0; n < INGENIC_VIDEO_CHANNELS; ++n) {
    const venc_chn_info &c = venc->infos[n];
    IMPFSChnAttr &fs = attr->fs_attr[n];
    fs.picWidth = c.width;
    fs.picHeight = c.height;
    fs.pixFmt = PIX_FMT_NV12;
    // The leading 0 leaves cropping off; the rectangle covers the whole sensor picture.
    fs.crop = {0, 0, 0, isp->width, isp->height};
    // The scaler runs only when the stream differs from the sensor: 640x360 from a 1920x1080
    // sensor gives {1, 640, 360}, while 1920x1080 leaves it off.
    if (c.width != isp->width || c.height != isp->height) {
      fs.scaler = {1, c.width, c.height};
    } else {
      fs.scaler = {0, 0, 0};
    }
    // Numerator over 1, so a setting of 12.5 runs at 12.
    fs.outFrmRateNum = ingenic_venc_fps(c.framerate);
    fs.outFrmRateDen = 1;
    fs.nrVBs = c.nrvbs;
    fs.type = FS_PHY_CHANNEL;

    LOG_I("venc_info.infos[%d].type :%d", n, c.type);
    IMPEncoderChnAttr &enc = attr->enc_attr[n];
    if (!profile_of(c.type, &enc.encAttr.eProfile)) {
      // Only this channel is left without encoder attributes (its creation
      // fails); the other channels are built.
      LOG_E("venc type error [%d]", c.type);
      result = -1;
      continue;
    }
    enc.encAttr.uLevel = 50;
    // An unsupported mode is logged but does not change the result; only a wrong stream type makes
    // it -1.
    if (!rc_attr(c, &enc.rcAttr.attrRcMode)) {
      LOG_E("IMP_Error RcMode");
      LOG_E("unsupported rcmode:%d, we only support fixqp, cbr vbr and capped vbr", c.cvbr);
    }
  }
  return result;
}

// Builds the channel from the frame source to the encoder, and every fatal failure undoes exactly
// the steps already done. attr must come from ingenic_venc_param_set with the same settings,
// because both are read here.
int ingenic_venc_Init(int chn, const venc_info *venc, const ingenic_video_attr *attr) {
  if (!stream_channel(chn) || venc == nullptr || attr == nullptr) return 0;
  const venc_chn_info &c = venc->infos[chn];
  // A local copy, since attr is const and the media API takes a modifiable structure.
  IMPFSChnAttr fs = attr->fs_attr[chn];
  if (IMP_FrameSource_CreateChn(chn, &fs) != 0) {
    IMP_LOG_ERR(kTag, "IMP_FrameSource_CreateChn(chn%d) error !\n", chn);
    return 0;
  }
  if (IMP_FrameSource_SetChnAttr(chn, &fs) != 0) {
    IMP_LOG_ERR(kTag, "IMP_FrameSource_SetChnAttr(chn%d) error !\n", chn);
    destroy_partial(chn, false, false, true);
    return 0;
  }
  if (IMP_Encoder_CreateGroup(chn) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_CreateGroup(%d) error !\n", chn);
    destroy_partial(chn, false, false, true);
    return 0;
  }

  const IMPEncoderChnAttr &rec = attr->enc_attr[chn];
  const int mode = c.cvbr;
  const bool rated = mode == IMP_ENC_RC_MODE_CBR || mode == IMP_ENC_RC_MODE_VBR ||
                     mode == IMP_ENC_RC_MODE_CAPPED_VBR || mode == IMP_ENC_RC_MODE_CAPPED_QUALITY;
  // Fixed QP has no bitrate of its own, so 512 is handed to the default setup in its place.
  const int target = rated ? c.bitrate : 512;
  const int fps = ingenic_venc_fps(c.framerate);
  LOG_I("eProfile(payloadType) 0x%x,rcMode %d, Width %d, Height %d,framerate %d, BitRate %d, iMaxQP %d, "
        "iMinQP %d, nrVBs %d",
        static_cast<unsigned>(rec.encAttr.eProfile), mode, c.width, c.height, fps, target, c.maxqp, c.minqp,
        c.nrvbs);

  IMPEncoderChnAttr chn_attr{};
  // Fills the complete attribute set from profile, mode, size, rate and GOP. The recorded rate
  // control is laid over it further down, so this call must come first.
  if (IMP_Encoder_SetDefaultParam(&chn_attr, rec.encAttr.eProfile, static_cast<IMPEncoderRcMode>(mode),
                                  static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height),
                                  static_cast<uint32_t>(fps), 1, static_cast<uint32_t>(c.gop), 1, -1,
                                  static_cast<uint32_t>(target)) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_SetDefaultParam(%d) error !\n", chn);
    destroy_partial(chn, false, true, true);
    return -1;
  }
  // The check uses the mode that the media API wrote back, not the one asked for, because that is
  // the mode the channel would be created with.
  const int reported = chn_attr.rcAttr.attrRcMode.rcMode;
  if (!rc_mode_supported(reported)) {
    IMP_LOG_ERR(kTag, "unsupported rcmode:%d, we only support fixqp, cbr vbr and capped vbr\n", reported);
    destroy_partial(chn, false, true, true);
    return 0;
  }
  // The settings' own QP limits and rates replace the defaults only if both sides hold the same
  // mode; otherwise the union would be filled for one mode and read as another.
  if (rec.rcAttr.attrRcMode.rcMode == reported) chn_attr.rcAttr.attrRcMode = rec.rcAttr.attrRcMode;

  // The count is set before the channel is created. The main stream's rate decides for every
  // channel: 25 gives 3 buffers, exactly 20 gives 1. A failure is only logged and creation goes
  // on.
  if (IMP_Encoder_SetMaxStreamCnt(chn, venc->infos[0].framerate > kManyStreamsFps ? 3 : 1) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_SetMaxStreamCnt(%d) error !\n", chn);
  }
  if (IMP_Encoder_CreateChn(chn, &chn_attr) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_CreateChn(%d) error !\n", chn);
    destroy_partial(chn, false, true, true);
    return 0;
  }
  // Ties the encoder channel to the group of the same number. It is the last step, so a failure
  // here has all three earlier objects to undo.
  if (IMP_Encoder_RegisterChn(chn, chn) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_RegisterChn(%d, %d)\n", chn, chn);
    destroy_partial(chn, true, true, true);
    return 0;
  }
  IMP_LOG_INFO(kTag, "ingenic_venc_Init[%d] success\n", chn);
  return 1;
}

// Undoes ingenic_venc_Init from the encoder back to the frame source. The channel must leave its
// group before either is destroyed.
int ingenic_venc_Exit(int chn) {
  IMPEncoderChnStat stat{};
  // Acts as a check that the channel exists: if the query fails, nothing is taken apart. The
  // status itself is not used.
  if (IMP_Encoder_Query(chn, &stat) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_Query(%d) error !\n", chn);
    return 0;
  }
  if (IMP_Encoder_UnRegisterChn(chn) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_UnRegisterChn(%d) error !\n", chn);
    return 0;
  }
  if (IMP_Encoder_DestroyChn(chn) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_DestroyChn(%d) error !\n", chn);
    return 0;
  }
  if (IMP_Encoder_DestroyGroup(chn) != 0) {
    IMP_LOG_ERR(kTag, "IMP_Encoder_DestroyGroup(%d) error !\n", chn);
    return 0;
  }
  if (IMP_FrameSource_DestroyChn(chn) != 0) {
    IMP_LOG_ERR(kTag, "IMP_FrameSource_DestroyChn(%d) error !\n", chn);
    return 0;
  }
  return 1;
}

// The frame source is enabled before the encoder starts to receive; ingenic_venc_Stop goes the
// other way round.
int ingenic_venc_Start(int chn) {
  if (chn != kSnapChannel && IMP_FrameSource_EnableChn(chn) != 0) {
    LOG_E("IMP_FrameSource_EnableChn(%d) error", chn);
    return 0;
  }
  if (IMP_Encoder_StartRecvPic(chn) != 0) {
    LOG_E(" IMP_Encoder_StartRecvPic(%d) failed", chn);
    return 0;
  }
  return 1;
}

int ingenic_venc_Stop(int chn) {
  if (IMP_Encoder_StopRecvPic(chn) != 0) {
    LOG_E("IMP_Encoder_StopRecvPic(%d) error", chn);
    return 0;
  }
  if (chn != kSnapChannel && IMP_FrameSource_DisableChn(chn) != 0) {
    LOG_E("IMP_FrameSource_DisableChn(%d) error", chn);
    return 0;
  }
  return 1;
}

int ingenic_venc_SetGop(int chn, int gop) {
  // The current attributes are read first and only the length is replaced, so the other GOP
  // settings survive. The length is stored in 16 bits and must not exceed 65535.
  IMPEncoderGopAttr attr{};
  if (IMP_Encoder_GetChnGopAttr(chn, &attr) != 0) {
    LOG_E("IMP_Encoder_GetChnGopAttr failed");
    return 0;
  }
  attr.uGopLength = static_cast<uint16_t>(gop);
  if (IMP_Encoder_SetChnGopAttr(chn, &attr) != 0) {
    LOG_E("IMP_Encoder_SetChnGopAttr failed");
    return 0;
  }
  return 1;
}

int ingenic_venc_GetGop(int chn, int *gop) {
  IMPEncoderGopAttr attr{};
  if (gop == nullptr || IMP_Encoder_GetChnGopAttr(chn, &attr) != 0) {
    LOG_E("IMP_Encoder_GetChnGopAttr failed");
    return 0;
  }
  *gop = attr.uGopLength;
  return 1;
}

int ingenic_venc_SetBitRate(int chn, int target, int max) {
  if (IMP_Encoder_SetChnBitRate(chn, target, max) != 0) {
    LOG_E("IMP_Encoder_SetChnBitRate failed");
    return 0;
  }
  return 1;
}

// Which fields are valid depends on the mode the channel runs in, so the mode is looked up first.
// Values a mode does not have are returned as 0 and still count as success.
int ingenic_venc_GetBitRate(int chn, int *target, int *max) {
  IMPEncoderChnAttr attr{};
  if (target == nullptr || max == nullptr || IMP_Encoder_GetChnAttr(chn, &attr) != 0) {
    LOG_E("IMP_Encoder_GetChnAttr failed");
    return 0;
  }
  const IMPEncoderAttrRcMode &rc = attr.rcAttr.attrRcMode;
  switch (rc.rcMode) {
    case IMP_ENC_RC_MODE_FIXQP:
      *target = 0;
      *max = 0;
      LOG_W("no uTargetBitRate or uMaxBitRate in rcModes(%d)", rc.rcMode);
      return 1;
    case IMP_ENC_RC_MODE_CBR:
      *target = static_cast<int>(rc.attrCbr.uTargetBitRate);
      *max = 0;
      LOG_W("no uTargetBitRate in rcModes(%d)", rc.rcMode);
      return 1;
    case IMP_ENC_RC_MODE_VBR:
      *target = static_cast<int>(rc.attrVbr.uTargetBitRate);
      *max = static_cast<int>(rc.attrVbr.uMaxBitRate);
      return 1;
    case IMP_ENC_RC_MODE_CAPPED_VBR:
      *target = static_cast<int>(rc.attrCappedVbr.uTargetBitRate);
      *max = static_cast<int>(rc.attrCappedVbr.uMaxBitRate);
      return 1;
    case IMP_ENC_RC_MODE_CAPPED_QUALITY:
      *target = static_cast<int>(rc.attrCappedQuality.uTargetBitRate);
      *max = static_cast<int>(rc.attrCappedQuality.uMaxBitRate);
      return 1;
    // Nothing is written to target or max in this case.
    default:
      LOG_E("unkown rcModes:%d", rc.rcMode);
      return 0;
  }
}

int ingenic_venc_SetFrmRate(int chn, int fps) {
  IMPEncoderFrmRate rate{};
  if (IMP_Encoder_GetChnFrmRate(chn, &rate) != 0) {
    LOG_E("IMP_Encoder_GetChnFrmRate failed");
    return 0;
  }
  // Only the numerator changes. fps is the true rate as long as the denominator is 1, as
  // ingenic_venc_Init creates it.
  rate.frmRateNum = static_cast<uint32_t>(fps);
  if (IMP_Encoder_SetChnFrmRate(chn, &rate) != 0) {
    LOG_E("IMP_Encoder_SetChnFrmRate failed");
    return 0;
  }
  return 1;
}

// Returns the numerator alone, which relies on that same denominator of 1.
int ingenic_venc_GetFrmRate(int chn, int *fps) {
  IMPEncoderFrmRate rate{};
  if (fps == nullptr || IMP_Encoder_GetChnFrmRate(chn, &rate) != 0) {
    LOG_E("IMP_Encoder_GetChnFrmRate failed");
    return 0;
  }
  *fps = static_cast<int>(rate.frmRateNum);
  return 1;
}

int ingenic_venc_RequestIDR(int chn) { return IMP_Encoder_RequestIDR(chn) == 0 ? 1 : 0; }
