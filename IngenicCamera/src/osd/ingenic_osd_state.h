#pragma once
// The OSD layer's one state record, shared by its files.
#include <atomic>
#include <string>
#include <vector>

#include "ingenic_osd.h"
#include "stop_thread.h"

// Stream channels with an OSD group.
inline constexpr int OSD_CHANNELS = 2;
// Region handles are kept group x OSD_HANDLE_SLOTS + region.
inline constexpr int OSD_HANDLE_SLOTS = 15;

// A region of want_w x want_h at (x, y) against its stream's picture of
// pic_w x pic_h: outside when (x, y) is not in the picture (nothing shows);
// else w x h is what lies inside, cut when that is less than wanted.
struct osd_place {
  int x = 0, y = 0;
  int w = 0, h = 0;
  int want_w = 0, want_h = 0;
  int pic_w = 0, pic_h = 0;
  bool outside = false;
  bool cut = false;
};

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
  // The time and logo regions as placed by the last description build, and
  // the logo's picture cut to its place when it runs past an edge.
  osd_place time_place[OSD_CHANNELS]{};
  osd_place logo_place[OSD_CHANNELS]{};
  std::vector<uint8_t> logo_cut[OSD_CHANNELS];
  camd::StopThread time_task[OSD_CHANNELS];
};

ingenic_osd_state &ingenic_osd();
// Stream channels in use: osd_info.vchn, at most OSD_CHANNELS (0 before init).
int ingenic_osd_channels();
bool ingenic_osd_valid_chn(int chn);
// The font path of osd_info, always terminated.
std::string ingenic_osd_font();
// Where a w x h region at (x, y) lies in the picture of channel chn (a
// valid channel).
osd_place ingenic_osd_place(int chn, int x, int y, int w, int h);
// Logs why a placed region does not show whole ("<what> at (x, y) lies
// outside the WxH picture, can not show" / "<what> of wxh at (x, y) runs past
// the WxH picture: cut at its edge"); nothing when it fits.
void ingenic_osd_place_log(const char *what, const osd_place &p);

// A shown picture region of format 1555 at (x, y), w x h, with the channel's
// time alpha values and layer.
void ingenic_osd_text_desc(int chn, int x, int y, int w, int h, IMPOSDRgnAttr *rgn, IMPOSDGrpRgnAttr *grp);
