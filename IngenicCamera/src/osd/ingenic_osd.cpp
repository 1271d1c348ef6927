// The OSD layer's life cycle: groups, the regions of each channel, start and
// stop of the whole display.
#include <imp/imp_log.h>
#include <imp/imp_osd.h>

#include <cstdio>
#include <cstring>

#include "file_utils.h"
#include "ingenic_osd_state.h"
#include "sdl_bitmap.h"
#include "utils_log.h"

namespace {

// Drives the display through its life around one static state record. Init keeps the settings,
// prepares the font and starts one group per channel; start makes the regions and fills them with
// time, logo and texts. Stop removes the regions, and uninit removes the groups with whatever
// regions are left. The channel count comes from the kept settings and is 0 without them, so the
// loops then do nothing.
constexpr const char *kTag = "ingenic_osd";

}  // namespace

ingenic_osd_state &ingenic_osd() {
  static ingenic_osd_state s;
  return s;
}

int ingenic_osd_channels() {
  const osd_info *osd = ingenic_osd().osd;
  if (osd == nullptr || osd->vchn < 0) return 0;
  // Cut to OSD_CHANNELS, because the count bounds the index into arrays of that size.
  return osd->vchn < OSD_CHANNELS ? osd->vchn : OSD_CHANNELS;
}

bool ingenic_osd_valid_chn(int chn) { return chn >= 0 && chn < ingenic_osd_channels(); }

std::string ingenic_osd_font() {
  const osd_info *osd = ingenic_osd().osd;
  if (osd == nullptr) return {};
  // The name may fill its array without a terminating zero, so the length is bounded by the array.
  return std::string(osd->font_library, strnlen(osd->font_library, sizeof osd->font_library));
}

int ingenic_osd_init(osd_info *osd, venc_info *venc) {
  ingenic_osd_state &s = ingenic_osd();
  // The time tasks are stopped before the settings pointers are exchanged.
  for (auto &t : s.time_task) t.stop();
  s.osd = osd;
  s.venc = venc;
  if (osd == nullptr || venc == nullptr) {
    LOG_E("no OSD settings");
    return 0;
  }
  const std::string font = ingenic_osd_font();
  // A missing font is only logged; the groups are still made, so regions without text can be
  // shown.
  if (sdl_bitmap_init(font.c_str()) != 0) {
    LOG_E("no font_library set: no text can be shown");
  } else if (is_file_exist(font.c_str()) != 0) {
    LOG_E("font_library %s missing: no text can be shown", font.c_str());
  }
  for (int n = 0; n < ingenic_osd_channels(); ++n) {
    if (IMP_OSD_CreateGroup(n) != 0) IMP_LOG_ERR(kTag, "IMP_OSD_CreateGroup(%d) error !\n", n);
    if (IMP_OSD_Start(n) != 0) IMP_LOG_ERR(kTag, "IMP_OSD_Start error !\n");
  }
  return 0;
}

int ingenic_osd_uninit() {
  ingenic_osd_state &s = ingenic_osd();
  for (int n = 0; n < ingenic_osd_channels(); ++n) {
    s.time_task[n].stop();
    // Regions still there (a stop that never came) go with their group.
    for (int r = 0; r < OSD_REGIONS; ++r) {
      if (ingenic_osd_rgn_handle(n, r) != -1) ingenic_osd_rgn_uninit(n, r);
    }
    if (IMP_OSD_Stop(n) != 0) IMP_LOG_ERR(kTag, "IMP_OSD_Stop error !\n");
    if (IMP_OSD_DestroyGroup(n) != 0) IMP_LOG_ERR(kTag, "IMP_OSD_DestroyGroup error\n");
  }
  return 1;
}

int ingenic_osd_start() {
  ingenic_osd_state &s = ingenic_osd();
  for (int n = 0; n < ingenic_osd_channels(); ++n) {
    // The regions come first, since the three calls after it fill them. Its result is ignored, so
    // one failed region does not keep the others from being shown.
    ingenic_osd_channle_init(n);
    ingenic_osd_time_start(n);
    ingenic_osd_logo_set(n);
    ingenic_osd_customer_txt_set(n, s.osd->customer[n].customer_txt);
  }
  return 0;
}

int ingenic_osd_stop() {
  for (int n = 0; n < ingenic_osd_channels(); ++n) {
    // The time task is stopped before the region it updates is removed.
    ingenic_osd_time_stop(n);
    ingenic_osd_channle_uninit(n);
  }
  return 0;
}

int ingenic_osd_channle_init(int chn) {
  // Zero is success for the parameter call but failure for this function.
  if (ingenic_osd_param_set(chn) != 0) return 0;
  ingenic_osd_state &s = ingenic_osd();
  bool ok = true;
  for (int r = 0; r < OSD_REGIONS; ++r) {
    const bool text = r >= OSD_REGION_TEXT && r < OSD_REGION_RECT;
    // A disabled text gets no region. The text regions are consecutive, so the distance from
    // OSD_REGION_TEXT is the index of the text.
    if (text && s.osd->customer[chn].customer_txt[r - OSD_REGION_TEXT].enable == 0) continue;
    if (ingenic_osd_rgn_init(chn, r, &s.rgn[chn][r], &s.grp[chn][r]) != 1) {
      LOG_E("ingenic_osd_rgn_init failed! ");
      ok = false;
    }
  }
  return ok ? 1 : 0;
}

int ingenic_osd_channle_uninit(int chn) {
  if (!ingenic_osd_valid_chn(chn)) return 0;
  bool ok = true;
  // Only regions that were made: one whose creation failed has nothing to
  // remove.
  for (int r = 0; r < OSD_REGIONS; ++r) {
    if (ingenic_osd_rgn_handle(chn, r) == -1) continue;
    if (ingenic_osd_rgn_uninit(chn, r) != 1) {
      LOG_E("ingenic_osd_rgn_uninit failed! ");
      ok = false;
    }
  }
  return ok ? 1 : 0;
}

int ingenic_osd_logo_set(int chn) {
  if (!ingenic_osd_valid_chn(chn)) return 0;
  ingenic_osd_state &s = ingenic_osd();
  const int enable = s.osd->logo[chn].enable;
  const osd_place &place = s.logo_place[chn];
  if (enable != 0) {
    char what[32];
    std::snprintf(what, sizeof what, "logo of channel %d", chn);
    ingenic_osd_place_log(what, place);
  }
  // An enabled logo whose place is marked as outside is hidden instead of shown.
  ingenic_osd_Show(chn, OSD_REGION_LOGO, place.outside ? 0 : enable, nullptr);
  return 0;
}
