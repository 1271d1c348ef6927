#pragma once
// The OSD layer's one state record, shared by its files.
#include <atomic>
#include <string>

#include "ingenic_osd.h"
#include "stop_thread.h"

// Stream channels with an OSD group.
inline constexpr int OSD_CHANNELS = 2;
// Region handles are kept group x OSD_HANDLE_SLOTS + region.
inline constexpr int OSD_HANDLE_SLOTS = 15;

struct ingenic_osd_state {
  ingenic_osd_state() {
    for (auto &h : handles) h = -1;
  }
  osd_info *osd = nullptr;
  venc_info *venc = nullptr;
  // Written when a region is made or removed, read by the time tasks and the
  // person detector.
  std::atomic<int> handles[OSD_CHANNELS * OSD_HANDLE_SLOTS];
  IMPOSDRgnAttr rgn[OSD_CHANNELS][OSD_REGIONS]{};
  IMPOSDGrpRgnAttr grp[OSD_CHANNELS][OSD_REGIONS]{};
  camd::StopThread time_task[OSD_CHANNELS];
};

ingenic_osd_state &ingenic_osd();
// Stream channels in use: osd_info.vchn, at most OSD_CHANNELS (0 before init).
int ingenic_osd_channels();
bool ingenic_osd_valid_chn(int chn);
// The font path of osd_info, always terminated.
std::string ingenic_osd_font();
// A shown picture region of format 1555 at (x, y), w x h, with the channel's
// time alpha values and layer.
void ingenic_osd_text_desc(int chn, int x, int y, int w, int h, IMPOSDRgnAttr *rgn, IMPOSDGrpRgnAttr *grp);
