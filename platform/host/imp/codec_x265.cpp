// H.265 channels: libx265.
#include <x265.h>

#include <cstring>
#include <deque>
#include <utility>

#include "codec.h"

namespace imp_host {
namespace {

class X265Codec final : public Codec {
 public:
  X265Codec(x265_param *param, x265_encoder *enc, const CodecSettings &s)
      : param_(param), enc_(enc), s_(s), u_(static_cast<size_t>(s.width / 2) * (s.height / 2)),
        v_(u_.size()) {}
  ~X265Codec() override {
    x265_encoder_close(enc_);
    x265_param_free(param_);
  }

  bool encode(const Frame &frame, bool force_idr, EncodedPicture &out) override {
    // x265 takes planar chroma: split the interleaved NV12 plane.
    const uint8_t *c = frame.chroma();
    for (size_t i = 0; i < u_.size(); ++i) {
      u_[i] = c[2 * i];
      v_[i] = c[2 * i + 1];
    }
    x265_picture in;
    x265_picture_init(param_, &in);
    in.planes[0] = const_cast<uint8_t *>(frame.luma());
    in.planes[1] = u_.data();
    in.planes[2] = v_.data();
    in.stride[0] = frame.width;
    in.stride[1] = in.stride[2] = frame.width / 2;
    in.pts = pts_++;
    pending_.emplace_back(in.pts, frame.timestamp_us);
    in.sliceType = force_idr ? X265_TYPE_IDR : X265_TYPE_AUTO;
    x265_nal *nals = nullptr;
    uint32_t count = 0;
    x265_picture pic_out;
    x265_picture_init(param_, &pic_out);
    int r = x265_encoder_encode(enc_, &nals, &count, &in, &pic_out);
    if (r <= 0 || count == 0) return false;  // still inside the library: it comes out with a later call
    // The library encodes on a thread of its own and may hand a picture back
    // a call or more after it went in: it keeps the capture time it went in
    // with.
    while (!pending_.empty() && pending_.front().first < pic_out.pts) pending_.pop_front();
    out.timestamp_us = frame.timestamp_us;
    if (!pending_.empty() && pending_.front().first == pic_out.pts) {
      out.timestamp_us = pending_.front().second;
      pending_.pop_front();
    }
    out.bytes.clear();
    for (uint32_t i = 0; i < count; ++i) out.bytes.insert(out.bytes.end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
    out.units = split_annexb(out.bytes.data(), out.bytes.size(), true);
    out.idr = pic_out.sliceType == X265_TYPE_IDR;
    return true;
  }

 private:
  x265_param *param_;
  x265_encoder *enc_;
  CodecSettings s_;
  std::vector<uint8_t> u_, v_;
  int64_t pts_ = 0;
  std::deque<std::pair<int64_t, int64_t>> pending_;  // pts and capture time of pictures not yet out
};

}  // namespace

std::unique_ptr<Codec> make_x265(const CodecSettings &s) {
  x265_param *p = x265_param_alloc();
  if (p == nullptr) return nullptr;
  if (x265_param_default_preset(p, "ultrafast", "zerolatency") < 0) {
    x265_param_free(p);
    return nullptr;
  }
  x265_param_parse(p, "pools", "none");
  x265_param_parse(p, "frame-threads", "1");
  // Cheaper analysis still: the stand-in needs real streams, not the best ones.
  x265_param_parse(p, "min-cu-size", "16");
  x265_param_parse(p, "rd", "1");
  x265_param_parse(p, "aq-mode", "0");
  x265_param_parse(p, "sao", "0");
  x265_param_parse(p, "rdoq-level", "0");
  x265_param_parse(p, "psy-rd", "0");
  p->logLevel = X265_LOG_NONE;
  p->sourceWidth = s.width;
  p->sourceHeight = s.height;
  p->internalCsp = X265_CSP_I420;
  p->fpsNum = s.fps_num;
  p->fpsDenom = s.fps_den;
  p->keyframeMax = s.gop > 0 ? s.gop : -1;
  p->keyframeMin = s.gop > 0 ? s.gop : 0;
  p->scenecutThreshold = 0;
  p->bOpenGOP = 0;
  p->bframes = 0;
  p->bRepeatHeaders = 1;
  p->bAnnexB = 1;
  p->bEmitInfoSEI = 0;
  p->bEnableAccessUnitDelimiters = 0;
  p->lookaheadDepth = 0;
  switch (s.mode) {
    case IMP_ENC_RC_MODE_FIXQP:
      p->rc.rateControlMode = X265_RC_CQP;
      p->rc.qp = s.initial_qp >= 0 && s.initial_qp <= 51 ? s.initial_qp : 30;
      break;
    case IMP_ENC_RC_MODE_CAPPED_QUALITY:
      p->rc.rateControlMode = X265_RC_CRF;
      p->rc.rfConstant = 28;
      p->rc.vbvMaxBitrate = s.max_kbps;
      p->rc.vbvBufferSize = s.max_kbps;
      break;
    default:
      p->rc.rateControlMode = X265_RC_ABR;
      p->rc.bitrate = s.target_kbps > 0 ? s.target_kbps : 512;
      p->rc.vbvMaxBitrate = s.max_kbps > 0 ? s.max_kbps : p->rc.bitrate;
      p->rc.vbvBufferSize = p->rc.vbvMaxBitrate;
      break;
  }
  if (s.mode != IMP_ENC_RC_MODE_FIXQP && s.min_qp >= 0 && s.max_qp >= s.min_qp && s.max_qp <= 51) {
    p->rc.qpMin = s.min_qp;
    p->rc.qpMax = s.max_qp;
  }
  if (x265_param_apply_profile(p, "main") < 0) {
    x265_param_free(p);
    return nullptr;
  }
  x265_encoder *enc = x265_encoder_open(p);
  if (enc == nullptr) {
    x265_param_free(p);
    return nullptr;
  }
  return std::make_unique<X265Codec>(p, enc, s);
}

}  // namespace imp_host

#if defined(__SANITIZE_ADDRESS__)
// libx265 3.5 keeps a few of its own allocations after x265_encoder_close and
// x265_cleanup; they are the library's, not ours.
extern "C" const char *__lsan_default_suppressions() { return "leak:libx265.so\n"; }
#endif
