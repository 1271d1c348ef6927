// The video layer's life cycle and the per-channel steps of a stream rebuild.
#include "ingenic_video.h"

#include <imp/imp_log.h>
#include <imp/imp_osd.h>

#include <cstdio>

#include "ingenic_isp.h"
#include "ingenic_venc.h"
#include "ingenic_video_state.h"
#include "utils_log.h"

namespace {

// OSD memory pool when the settings name none.
constexpr int kDefaultOsdPool = 0x46800;

struct RingOf {
  const char *writer_id;
  const char *ring;
  size_t buffer;  // base size of the channel's frame buffer
};
const RingOf kRings[INGENIC_VIDEO_CHANNELS] = {
    {"VIDEO_MAIN", SHM_STREAM_NAME_VIDEO_MAIN, 102400},
    {"VIDEO_SUB", SHM_STREAM_NAME_VIDEO_SUB, 51200},
};

void reset_channel(ingenic_video_channel &c) {
  c.stop = 1;
  c.stream = {};
  c.mutex = nullptr;
  c.writer = nullptr;
  c.buffer.clear();
  c.buffer.shrink_to_fit();
  c.pts = 0;
  c.stat_bytes = 0;
  c.stat_frames = 0;
  c.stat_since_ms = 0;
}

}  // namespace

ingenic_video_state &ingenic_video() {
  // Never destroyed: the process may exit (a signal's handler calls exit)
  // while the stream tasks run; destroying their threads under them would
  // end it in std::terminate instead of its exit status.
  static ingenic_video_state &state = *new ingenic_video_state;
  return state;
}

bool ingenic_video_valid_chn(int chn) { return chn >= 0 && chn < ingenic_video_channel_count(); }

const venc_info *ingenic_video_venc_info() { return ingenic_video().venc; }

int ingenic_video_channel_count() {
  const venc_info *venc = ingenic_video().venc;
  if (venc == nullptr || venc->channles < 0) return 0;
  return venc->channles < INGENIC_VIDEO_CHANNELS ? venc->channles : INGENIC_VIDEO_CHANNELS;
}

int ingenic_video_buffer_size(int chn) {
  if (chn < 0 || chn >= INGENIC_VIDEO_CHANNELS) return 0;
  ingenic_video_channel &c = ingenic_video().chn[chn];
  if (c.mutex == nullptr) return static_cast<int>(c.buffer.size());
  cmtx_hold hold(c.mutex);
  return static_cast<int>(c.buffer.size());
}

int ingenic_video_init(isp_info *isp, venc_info *venc) {
  ingenic_video_state &s = ingenic_video();
  for (auto &c : s.chn) reset_channel(c);
  s.yuv_stop = 1;
  s.yuv_cb = nullptr;
  s.attr = {};
  s.isp = isp;
  s.venc = venc;
  if (isp == nullptr || venc == nullptr) return 0;
  IMP_Log_Set_Option(IMP_LOG_OP_DEFAULT);

  if (venc->osd_rmem == 0) venc->osd_rmem = kDefaultOsdPool;
  IMP_OSD_SetPoolSize(venc->osd_rmem);

  ingenic_venc_param_set(&s.attr, venc, isp);
  ingenic_isp_init(isp, &s.attr);

  int mode = 0;
  ingenic_video_mirror_flip_get(-1, &mode);
  ingenic_video_mirror_flip_set(-1, mode);

  for (int n = 0; n < ingenic_video_channel_count(); ++n) {
    ingenic_video_channel &c = s.chn[n];
    c.writer = shm_stream_write_create(kRings[n].writer_id, kRings[n].ring);
    c.buffer.resize(kRings[n].buffer);
    c.mutex = cmtx_create();
    ingenic_venc_Init(n, venc, &s.attr);
  }
  return 0;
}

int ingenic_video_uninit() {
  ingenic_video_state &s = ingenic_video();
  ingenic_yuv_stop();
  for (int n = 0; n < ingenic_video_channel_count(); ++n) {
    ingenic_video_channel &c = s.chn[n];
    ingenic_video_task_stop(n);
    ingenic_venc_Exit(n);
    cmtx_delete(c.mutex);
    shm_stream_destory(c.writer);
    reset_channel(c);
  }
  ingenic_isp_uninit(&s.attr);
  return 0;
}

// A channel that does not start (or stop) leaves the others alone: one bad
// channel must not silence the other stream.
int ingenic_video_start() {
  int result = 1;
  for (int n = 0; n < ingenic_video_channel_count(); ++n) {
    std::printf("chn ---------------> %d\n", n);
    if (ingenic_venc_Start(n) != 1) {
      std::printf("ingenic_venc_Start T31 error ");
      result = 0;
      continue;
    }
    ingenic_video_task_start(n);
  }
  return result;
}

int ingenic_video_stop() {
  int result = 1;
  for (int n = 0; n < ingenic_video_channel_count(); ++n) {
    ingenic_video_task_stop(n);
    if (ingenic_venc_Stop(n) != 1) result = 0;
  }
  return result;
}

int ingenic_video_channle_init(int chn) {
  ingenic_video_state &s = ingenic_video();
  if (!ingenic_video_valid_chn(chn)) return 0;
  ingenic_venc_param_set(&s.attr, s.venc, s.isp);
  // A media API failure (0) is a failure as much as refused defaults (-1).
  if (ingenic_venc_Init(chn, s.venc, &s.attr) != 1) {
    LOG_E("ingenic_venc_Init faild, nChn:%d", chn);
    return 0;
  }
  return 1;
}

int ingenic_video_channle_start(int chn) {
  if (!ingenic_video_valid_chn(chn)) return 0;
  if (ingenic_venc_Start(chn) != 1) {
    LOG_E("ingenic_venc_Start error");
    return 0;
  }
  ingenic_video_task_start(chn);
  return 1;
}

int ingenic_video_channle_stop(int chn) {
  if (!ingenic_video_valid_chn(chn)) return 0;
  ingenic_video_task_stop(chn);
  if (ingenic_venc_Stop(chn) != 1) {
    LOG_E("ingenic_venc_Stop faild, nChn:%d", chn);
    return 0;
  }
  return 1;
}

int ingenic_video_channle_uninit(int chn) {
  if (!ingenic_video_valid_chn(chn)) return 0;
  ingenic_venc_Exit(chn);
  return 1;
}

int ingenic_video_force_IDR(int chn) {
  if (ingenic_venc_RequestIDR(chn) != 1) {
    LOG_E(" ingenic_venc_RequestIDR error");
    return 0;
  }
  return 1;
}
