// The bind graph of the two stream channels:
//   main: frame source 0 -> OSD group 0 -> encoder group 0
//   sub:  frame source 1 -> analysis group 0 -> OSD group 1 -> encoder group 1
#include <imp/imp_system.h>

#include "ingenic_venc.h"
#include "ingenic_video.h"
#include "utils_log.h"

namespace {

// One edge of the graph, with the message for each direction. A cell names device, group and
// output.
struct Link {
  IMPCell src;
  IMPCell dst;
  const char *bind_error;
  const char *unbind_error;
};

const Link kMainLinks[] = {
    {{DEV_ID_FS, 0, 0}, {DEV_ID_OSD, 0, 0}, "Bind FrameSource channel and OSD failed",
     "UnBind FrameSource channel and OSD failed"},
    {{DEV_ID_OSD, 0, 0}, {DEV_ID_ENC, 0, 0}, "Bind OSD and Encoder failed", "UnBind OSD and Encoder failed"},
};

// Numbers differ along this path: channel 1 passes through analysis group 0 and then returns to
// group 1. The order from source to encoder matters, since binding walks it forwards and unbinding
// backwards.
const Link kSubLinks[] = {
    {{DEV_ID_FS, 1, 0}, {DEV_ID_IVS, 0, 0}, "Bind FrameSource channel and IVS failed",
     "UnBind FrameSource channel and IVS failed"},
    {{DEV_ID_IVS, 0, 0}, {DEV_ID_OSD, 1, 0}, "Bind IVS and OSD failed", "UnBind IVS and OSD failed"},
    {{DEV_ID_OSD, 1, 0}, {DEV_ID_ENC, 1, 0}, "Bind OSD and Encoder failed", "UnBind OSD and Encoder failed"},
};

template <size_t N>
int bind_links(const Link (&links)[N]) {
  for (const Link &l : links) {
    // Copies, because the tables are const and the media API takes modifiable cells.
    IMPCell src = l.src;
    IMPCell dst = l.dst;
    if (IMP_System_Bind(&src, &dst) != 0) {
      LOG_E("%s", l.bind_error);
      return 0;
    }
  }
  return 1;
}

// Unbinds from the encoder end back to the frame source.
template <size_t N>
int unbind_links(const Link (&links)[N]) {
  // The test comes before the decrement, so the unsigned index never wraps inside the body: three
  // links are visited as 2, 1, 0.
  for (size_t i = N; i-- > 0;) {
    IMPCell src = links[i].src;
    IMPCell dst = links[i].dst;
    if (IMP_System_UnBind(&src, &dst) != 0) {
      LOG_E("%s", links[i].unbind_error);
      return 0;
    }
  }
  return 1;
}

// Without settings the count is 0, so the loops below do nothing; a larger count is cut to the
// channels that exist.
int stream_channels() {
  const venc_info *venc = ingenic_video_venc_info();
  if (venc == nullptr) return 0;
  return venc->channles < INGENIC_VIDEO_CHANNELS ? venc->channles : INGENIC_VIDEO_CHANNELS;
}

}  // namespace

int ingenic_system_channle_bind(int chn) {
  if (chn == 0) return bind_links(kMainLinks);
  if (chn == 1) return bind_links(kSubLinks);
  LOG_E("unkown nChn:%d", chn);
  return 0;
}

int ingenic_system_channle_unbind(int chn) {
  if (chn == 0) return unbind_links(kMainLinks);
  if (chn == 1) return unbind_links(kSubLinks);
  LOG_E("unkown nChn:%d", chn);
  return 0;
}

int ingenic_system_bind() {
  // A channel that fails is logged by the helpers and does not keep the next one from being bound.
  for (int n = 0; n < stream_channels(); ++n) ingenic_system_channle_bind(n);
  return 0;
}

int ingenic_system_unbind() {
  for (int n = 0; n < stream_channels(); ++n) ingenic_system_channle_unbind(n);
  return 0;
}
