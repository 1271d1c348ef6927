#pragma once
// The media API attributes of the video channels, built from the camera
// parameters before every channel creation.
#include <imp/imp_encoder.h>
#include <imp/imp_framesource.h>
#include <imp/imp_isp.h>

// Stream channels: 0 main, 1 sub.
inline constexpr int INGENIC_VIDEO_CHANNELS = 2;

struct ingenic_video_attr {
  IMPSensorInfo sensor;  // the sensor description handed to the ISP
  IMPFSChnAttr fs_attr[INGENIC_VIDEO_CHANNELS];
  IMPEncoderChnAttr enc_attr[INGENIC_VIDEO_CHANNELS];  // profile, level and rate control
};
