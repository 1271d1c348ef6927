#pragma once
// The video layer: its life cycle (OSD pool, attributes, ISP, channels, ring
// writers), one stream task per stream channel that publishes each encoded
// frame into "VIDEO_MAIN" (channel 0) or "VIDEO_SUB" (channel 1), mirror and
// flip, key-frame requests and the raw-picture grab of the sub stream.
#include <imp/imp_encoder.h>

#include "camera_param.h"

// Receives each raw NV12 picture of frame-source channel 1 (the last argument
// is always 0).
typedef void (*camera_yuv_cb)(void *data, int width, int height, int reserved);

// The records stay the caller's and must outlive the layer. Returns 0.
int ingenic_video_init(isp_info *isp, venc_info *venc);
// Returns 0.
int ingenic_video_uninit();
// Encoders and stream tasks of every channel: 1, or 0 when a channel's encoder
// does not start (the other channels are started all the same).
int ingenic_video_start();
// Every channel: 1, or 0 when an encoder does not stop.
int ingenic_video_stop();

// One channel at a time, for the rebuild of a single stream. 1 / 0.
int ingenic_video_channle_init(int chn);
int ingenic_video_channle_start(int chn);
int ingenic_video_channle_stop(int chn);
int ingenic_video_channle_uninit(int chn);

// Asks the channel's encoder for a key frame. 1 / 0.
int ingenic_video_force_IDR(int chn);

// Mirror and flip as one mode 0..3 (0 upright, 1 mirrored, 2 flipped, 3 both,
// as the viewer sees it whatever way the sensor is mounted). chn -1: every
// channel. Set: 1 / 0. Get: 1, or 0 when the stored flags match no mode (the
// output is left unchanged).
int ingenic_video_mirror_flip_set(int chn, int mode);
int ingenic_video_mirror_flip_get(int chn, int *mode);

// Raw-picture grab on its own thread "yuv_get": 0, or -1 when the thread
// cannot be made; a second start while it runs returns 0 and does nothing.
int ingenic_yuv_start(camera_yuv_cb cb);
int ingenic_yuv_stop();

// One frame step of a stream task: waits for the next encoded frame, hands it
// to put and releases it. 0, or -1 when no frame came or a call failed.
typedef int (*ingenic_stream_put_fn)(int chn, IMPEncoderStream *stream);
int ingenic_venc_stream_get(int chn, IMPEncoderStream *stream, ingenic_stream_put_fn put);
// Publishes one encoded frame of channel chn into its ring. 0, or -1 when the
// frame cannot be assembled (it is then dropped).
int ingenic_video_stream_put(int chn, IMPEncoderStream *stream);

// The video settings the layer runs with (NULL before init).
const venc_info *ingenic_video_venc_info();
// Stream channels in use: venc_info.channles, at most two.
int ingenic_video_channel_count();
// Bytes the channel's frame buffer holds now (it grows for large frames).
int ingenic_video_buffer_size(int chn);
