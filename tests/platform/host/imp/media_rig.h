#pragma once
// A small media system for the stand-in's tests: the ISP and sensor brought
// up as the camera does it, and helpers to make frame-source and encoder
// channels, bind them and collect encoded pictures.
#include <imp/imp_encoder.h>
#include <imp/imp_framesource.h>
#include <imp/imp_isp.h>
#include <imp/imp_osd.h>
#include <imp/imp_system.h>

#include <string>
#include <vector>

#include "temp_root.h"

namespace imp_test {

// One encoded picture copied out of the stream buffer (packs joined, the
// wrap rule applied).
struct Picture {
  std::vector<uint8_t> bytes;
  std::vector<int> nal_types;  // of every pack
  uint32_t seq = 0;
  bool wrapped = false;        // a pack ran over the end of the stream buffer
  int64_t timestamp_us = 0;
};

IMPSensorInfo sensor_info(const char *name);

// Frame-source attributes of a w x h channel on a sensor of sw x sh at fps.
IMPFSChnAttr fs_attr(int w, int h, int sw, int sh, int fps);

class MediaRig : public camd::test::RootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // ISP open, sensor added and enabled, system and tuning up. False on failure.
  bool bring_up(const char *sensor = "sc3335");
  // Frame source n and encoder group/channel n, registered, started, bound
  // frame source -> encoder directly. True on success.
  bool make_stream(int n, IMPEncoderProfile profile, int w, int h, int fps, int gop,
                   IMPEncoderRcMode mode = IMP_ENC_RC_MODE_CBR, int kbps = 300);
  // Takes `count` pictures of channel chn (each waited for up to kPictureWait).
  std::vector<Picture> take(int chn, int count);
  // One picture, or false after a failed poll/get. The default wait only ends
  // a wait for pictures that should come: a loaded machine under sanitizers
  // takes seconds to open an encoder, so it is generous.
  static constexpr uint32_t kPictureWait = 10000;
  bool take_one(int chn, Picture &out, uint32_t wait_ms = kPictureWait);

  // Writes pictures one after the other into a file of the device root and
  // returns ffprobe's "codec,width,height" of its first stream.
  std::string probe(const std::vector<Picture> &pics);

  int sensor_w = 2304, sensor_h = 1296;
};

}  // namespace imp_test
