// JPEG channels: libjpeg-turbo.
#include <turbojpeg.h>

#include <algorithm>

#include "codec.h"

namespace imp_host {
namespace {

class JpegCodec final : public Codec {
 public:
  // Quality runs opposite to QP: a QP of 25, also used when initial_qp is negative, gives 75, QP 0
  // gives 100, and anything from 99 up is held at 1. The chroma buffers are sized once here, so s
  // must have the size of the frames passed to encode.
  JpegCodec(tjhandle tj, const CodecSettings &s)
      : tj_(tj), quality_(std::clamp(100 - (s.initial_qp >= 0 ? s.initial_qp : 25), 1, 100)),
        u_(static_cast<size_t>(s.width / 2) * (s.height / 2)), v_(u_.size()) {}
  ~JpegCodec() override { tjDestroy(tj_); }

  // The IDR request is ignored because a JPEG picture refers to no other, which is also why idr is
  // set on each success.
  bool encode(const Frame &frame, bool, EncodedPicture &out) override {
    const uint8_t *c = frame.chroma();
    for (size_t i = 0; i < u_.size(); ++i) {
      u_[i] = c[2 * i];
      v_[i] = c[2 * i + 1];
    }
    const unsigned char *planes[3] = {frame.luma(), u_.data(), v_.data()};
    int strides[3] = {frame.width, frame.width / 2, frame.width / 2};
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    // With jpeg null the library allocates the output itself, so both paths out must hand it back
    // through tjFree.
    if (tjCompressFromYUVPlanes(tj_, planes, frame.width, strides, frame.height, TJSAMP_420, &jpeg, &size, quality_,
                                TJFLAG_FASTDCT) != 0) {
      tjFree(jpeg);
      return false;
    }
    out.bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    out.units = {{0, out.bytes.size(), 0}};
    out.idr = true;
    out.timestamp_us = frame.timestamp_us;
    return true;
  }

 private:
  tjhandle tj_;
  int quality_;
  std::vector<uint8_t> u_, v_;
};

}  // namespace

// The codec takes over the handle and destroys it in its destructor.
std::unique_ptr<Codec> make_jpeg(const CodecSettings &s) {
  tjhandle tj = tjInitCompress();
  if (tj == nullptr) return nullptr;
  return std::make_unique<JpegCodec>(tj, s);
}

}  // namespace imp_host
