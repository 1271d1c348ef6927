#pragma once
// The software encoders behind the encoder channels.
#include <imp/imp_encoder.h>

#include <memory>
#include <vector>

#include "frame.h"
#include "nal_units.h"

namespace imp_host {

struct CodecSettings {
  IMPEncoderEncType type = IMP_ENC_TYPE_AVC;
  int width = 0, height = 0;
  uint32_t fps_num = 25, fps_den = 1;
  int gop = 25;
  IMPEncoderRcMode mode = IMP_ENC_RC_MODE_CBR;
  int target_kbps = 0, max_kbps = 0;
  int initial_qp = -1, min_qp = -1, max_qp = -1;
};

// The settings that a channel's attributes ask for.
CodecSettings codec_settings(const IMPEncoderChnAttr &attr);

// One encoded picture: its bytes and their units (NAL units, or one unit for
// a JPEG picture).
struct EncodedPicture {
  std::vector<uint8_t> bytes;
  std::vector<NalUnit> units;
  bool idr = false;
  int64_t timestamp_us = 0;
};

class Codec {
 public:
  virtual ~Codec() = default;
  // Encodes one picture of the settings' size. False on failure or when the
  // codec gave no output. out.timestamp_us is the capture time of the
  // picture that came out (a codec may give a picture back with a later
  // call).
  virtual bool encode(const Frame &frame, bool force_idr, EncodedPicture &out) = 0;
};

std::unique_ptr<Codec> make_x264(const CodecSettings &s);
std::unique_ptr<Codec> make_x265(const CodecSettings &s);
std::unique_ptr<Codec> make_jpeg(const CodecSettings &s);

// The codec for the settings' type; nullptr when it cannot be opened.
std::unique_ptr<Codec> make_codec(const CodecSettings &s);

}  // namespace imp_host
