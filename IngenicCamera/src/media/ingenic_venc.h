#pragma once
// Video encoder channels: their media API attributes, creation and
// destruction, start and stop, the per-channel encoder settings and the bind
// graph of the stream channels (frame source -> (analysis) -> OSD -> encoder).
// Stream channel n uses frame-source channel n, encoder group n and encoder
// channel n; the JPEG snapshot channel is encoder channel 2.
#include "camera_param.h"
#include "ingenic_video_attr.h"

// Payload types of a stream channel.
inline constexpr int INGENIC_PAYLOAD_H264 = 96;
inline constexpr int INGENIC_PAYLOAD_H265 = 265;
inline constexpr int INGENIC_PAYLOAD_JPEG = 1002;

// A stream's frame rate as the whole number the media API takes: truncated,
// 0 below 1 (and for a value that is not a number), at most 1000.
int ingenic_venc_fps(float framerate);

// Clears and rebuilds attr from the settings. 0, or -1 on a stream type other
// than H.264, H.265 and JPEG (that channel's encoder attributes stay unset, so
// only its creation fails; the other channels are built).
int ingenic_venc_param_set(ingenic_video_attr *attr, const venc_info *venc, const isp_info *isp);

// Creates frame-source channel, encoder group and encoder channel chn. 1 on
// success, 0 on a media API failure, -1 when the default parameters cannot be
// set. Nothing of the channel is left behind when it fails.
int ingenic_venc_Init(int chn, const venc_info *venc, const ingenic_video_attr *attr);
// Destroys them again. 1 / 0.
int ingenic_venc_Exit(int chn);
// Frame source (not for channel 2) and encoder on / off. 1 / 0.
int ingenic_venc_Start(int chn);
int ingenic_venc_Stop(int chn);

// Per-channel settings: 1 / 0.
int ingenic_venc_SetGop(int chn, int gop);
int ingenic_venc_GetGop(int chn, int *gop);
int ingenic_venc_SetBitRate(int chn, int target, int max);
int ingenic_venc_GetBitRate(int chn, int *target, int *max);
int ingenic_venc_SetFrmRate(int chn, int fps);
int ingenic_venc_GetFrmRate(int chn, int *fps);
int ingenic_venc_RequestIDR(int chn);

// Binding of one stream channel (0 or 1): 1 / 0.
int ingenic_system_channle_bind(int chn);
int ingenic_system_channle_unbind(int chn);
// Every stream channel of the running video layer; 0.
int ingenic_system_bind();
int ingenic_system_unbind();
