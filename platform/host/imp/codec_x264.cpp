// H.264 channels: libx264.
#include <cstdint>
// x264.h needs the fixed-width types first.
#include <x264.h>

#include "codec.h"

namespace imp_host {
namespace {

class X264Codec final : public Codec {
 public:
  // Takes ownership of an open encoder, which the destructor closes.
  explicit X264Codec(x264_t *enc, const CodecSettings &s) : enc_(enc), s_(s) {}
  ~X264Codec() override { x264_encoder_close(enc_); }

  bool encode(const Frame &frame, bool force_idr, EncodedPicture &out) override {
    x264_picture_t in, pic_out;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_NV12;
    in.img.i_plane = 2;
    in.img.i_stride[0] = in.img.i_stride[1] = frame.width;
    // The encoder reads NV12 as it stands, so both planes are lent without a copy; the casts are
    // there only because its picture struct has non-const pointers.
    in.img.plane[0] = const_cast<uint8_t *>(frame.luma());
    in.img.plane[1] = const_cast<uint8_t *>(frame.chroma());
    in.i_pts = pts_++;
    in.i_type = force_idr ? X264_TYPE_IDR : X264_TYPE_AUTO;
    x264_nal_t *nals = nullptr;
    int count = 0;
    int size = x264_encoder_encode(enc_, &nals, &count, &in, &pic_out);
    // A size of 0 means no picture came out and a negative one is an error; the caller sees false
    // for both and out is untouched.
    if (size <= 0 || count <= 0) return false;
    out.bytes.clear();
    // The payloads belong to the encoder and last only until its next call, hence the copy.
    for (int i = 0; i < count; ++i) out.bytes.insert(out.bytes.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    out.units = split_annexb(out.bytes.data(), out.bytes.size(), false);
    // Taken from the picture that came out, not from force_idr, so key frames due by the GOP
    // length are reported too.
    out.idr = pic_out.b_keyframe != 0;
    out.timestamp_us = frame.timestamp_us;
    return true;
  }

 private:
  x264_t *enc_;
  CodecSettings s_;
  int64_t pts_ = 0;
};

}  // namespace

std::unique_ptr<Codec> make_x264(const CodecSettings &s) {
  x264_param_t p;
  if (x264_param_default_preset(&p, "ultrafast", "zerolatency") < 0) return nullptr;
  p.i_width = s.width;
  p.i_height = s.height;
  p.i_csp = X264_CSP_NV12;
  p.i_fps_num = s.fps_num;
  p.i_fps_den = s.fps_den;
  // One tick is one frame time, which is why encode can count pts up by one for each picture: at
  // 25/1 a tick is 1/25 s.
  p.i_timebase_num = s.fps_den;
  p.i_timebase_den = s.fps_num;
  // One thread, with the zerolatency preset and no B-frames, makes each picture come out of the
  // call it went into. encode relies on that when it stamps the output with the input's capture
  // time.
  p.i_threads = 1;
  p.b_sliced_threads = 0;
  p.i_log_level = X264_LOG_NONE;
  // Without a positive GOP length, and with scene cuts off below, IDR pictures come only at the
  // start and on request.
  p.i_keyint_max = s.gop > 0 ? s.gop : X264_KEYINT_MAX_INFINITE;
  p.i_keyint_min = p.i_keyint_max;
  p.i_scenecut_threshold = 0;
  // Parameter sets go out again with each key frame, so a reader can join at any IDR. The start
  // codes of Annex B are what split_annexb looks for.
  p.b_repeat_headers = 1;
  p.b_annexb = 1;
  p.b_aud = 0;
  p.i_bframe = 0;
  switch (s.mode) {
    case IMP_ENC_RC_MODE_FIXQP:
      p.rc.i_rc_method = X264_RC_CQP;
      p.rc.i_qp_constant = s.initial_qp >= 0 && s.initial_qp <= 51 ? s.initial_qp : 30;
      break;
    case IMP_ENC_RC_MODE_CAPPED_QUALITY:
      p.rc.i_rc_method = X264_RC_CRF;
      p.rc.f_rf_constant = 26;
      // The buffer holds one second at the maximum rate: 2000 kbit/s gives 2000 kbit.
      p.rc.i_vbv_max_bitrate = s.max_kbps;
      p.rc.i_vbv_buffer_size = s.max_kbps;
      break;
    // CBR, VBR and capped VBR all land here. Without a maximum the target serves as one: a target
    // of 1000 and a maximum of 0 cap the stream at 1000.
    default:
      p.rc.i_rc_method = X264_RC_ABR;
      p.rc.i_bitrate = s.target_kbps > 0 ? s.target_kbps : 512;
      p.rc.i_vbv_max_bitrate = s.max_kbps > 0 ? s.max_kbps : p.rc.i_bitrate;
      p.rc.i_vbv_buffer_size = p.rc.i_vbv_max_bitrate;
      break;
  }
  // The QP limits apply only as a valid pair; a -1 in either one leaves the preset's range.
  if (s.mode != IMP_ENC_RC_MODE_FIXQP && s.min_qp >= 0 && s.max_qp >= s.min_qp && s.max_qp <= 51) {
    p.rc.i_qp_min = s.min_qp;
    p.rc.i_qp_max = s.max_qp;
  }
  if (x264_param_apply_profile(&p, "baseline") < 0) return nullptr;
  x264_t *enc = x264_encoder_open(&p);
  if (enc == nullptr) return nullptr;
  return std::make_unique<X264Codec>(enc, s);
}

}  // namespace imp_host
