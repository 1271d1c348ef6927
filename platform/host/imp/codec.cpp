/*
 * Flattens a channel's attributes into CodecSettings and makes the encoder for the type found
 * there. Rate control values come from the member that rcMode selects; what a mode does not set
 * keeps the default of CodecSettings, such as -1 for a QP.
 */
#include "codec.h"

namespace imp_host {

CodecSettings codec_settings(const IMPEncoderChnAttr &attr) {
  CodecSettings s;
  // The type is the top byte of the profile value; the cast to unsigned keeps the shift from
  // bringing in sign bits.
  s.type = static_cast<IMPEncoderEncType>(static_cast<uint32_t>(attr.encAttr.eProfile) >> 24);
  s.width = attr.encAttr.uWidth;
  s.height = attr.encAttr.uHeight;
  s.fps_num = attr.rcAttr.outFrmRate.frmRateNum;
  s.fps_den = attr.rcAttr.outFrmRate.frmRateDen;
  s.gop = attr.gopAttr.uGopLength;
  const IMPEncoderAttrRcMode &rc = attr.rcAttr.attrRcMode;
  s.mode = rc.rcMode;
  switch (rc.rcMode) {
    case IMP_ENC_RC_MODE_FIXQP:
      s.initial_qp = rc.attrFixQp.iInitialQP;
      break;
    case IMP_ENC_RC_MODE_CBR:
      s.target_kbps = s.max_kbps = static_cast<int>(rc.attrCbr.uTargetBitRate);
      s.initial_qp = rc.attrCbr.iInitialQP;
      s.min_qp = rc.attrCbr.iMinQP;
      s.max_qp = rc.attrCbr.iMaxQP;
      break;
    case IMP_ENC_RC_MODE_VBR:
      s.target_kbps = static_cast<int>(rc.attrVbr.uTargetBitRate);
      s.max_kbps = static_cast<int>(rc.attrVbr.uMaxBitRate);
      s.min_qp = rc.attrVbr.iMinQP;
      s.max_qp = rc.attrVbr.iMaxQP;
      break;
    case IMP_ENC_RC_MODE_CAPPED_VBR:
    case IMP_ENC_RC_MODE_CAPPED_QUALITY:
      s.target_kbps = static_cast<int>(rc.attrCappedVbr.uTargetBitRate);
      s.max_kbps = static_cast<int>(rc.attrCappedVbr.uMaxBitRate);
      s.min_qp = rc.attrCappedVbr.iMinQP;
      s.max_qp = rc.attrCappedVbr.iMaxQP;
      break;
    default:
      break;
  }
  // Keeps the maximum from lying below the target: a target of 2000 with a maximum of 0 gives 2000
  // for both.
  if (s.max_kbps < s.target_kbps) s.max_kbps = s.target_kbps;
  return s;
}

std::unique_ptr<Codec> make_codec(const CodecSettings &s) {
  switch (s.type) {
    case IMP_ENC_TYPE_AVC: return make_x264(s);
    case IMP_ENC_TYPE_HEVC: return make_x265(s);
    case IMP_ENC_TYPE_JPEG: return make_jpeg(s);
  }
  // Reached only for a type that is none of the three.
  return nullptr;
}

}  // namespace imp_host
