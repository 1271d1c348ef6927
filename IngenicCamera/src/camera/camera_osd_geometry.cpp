// Time text and logo geometry by stream width and OSD mode.
#include "camera_handle.h"
#include "utils_log.h"

namespace {

// In the table below time_height is font + 1 and time_width is a fixed multiple of font: 12 for
// osd_mode 2, 14 for osd_mode 1, 10 otherwise, so font 72 gives 864, 1008 and 720.
struct osd_geometry_row {
  int32_t stream_width;
  int32_t time_width;
  int32_t time_height;
  int32_t font;
};

constexpr int kGeometryRows = 9;
// An index, so it has to move with the 1920 row when rows are added or removed before it.
constexpr int kFallbackRow = 5;  // the 1920 row

// Indexed by table: 0 for osd_mode 2, 1 for osd_mode 1, 2 for every other mode.
constexpr osd_geometry_row camera_osd_geometry_table[3][kGeometryRows] = {
    {{320, 144, 13, 12}, {352, 144, 13, 12}, {640, 288, 25, 24}, {720, 336, 29, 28},
     {1280, 576, 49, 48}, {1920, 864, 73, 72}, {2304, 1008, 85, 84}, {2560, 1152, 97, 96},
     {3840, 1728, 145, 144}},
    {{320, 168, 13, 12}, {352, 168, 13, 12}, {640, 336, 25, 24}, {720, 392, 29, 28},
     {1280, 672, 49, 48}, {1920, 1008, 73, 72}, {2304, 1176, 85, 84}, {2560, 1344, 97, 96},
     {3840, 2016, 145, 144}},
    {{320, 120, 13, 12}, {352, 120, 13, 12}, {640, 240, 25, 24}, {720, 280, 29, 28},
     {1280, 480, 49, 48}, {1920, 720, 73, 72}, {2304, 840, 85, 84}, {2560, 960, 97, 96},
     {3840, 1440, 145, 144}},
};

// Only an exact width matches: 1024 is logged and gets the 1920 row of the same mode's table, font
// 72.
const osd_geometry_row &geometry_of(int osd_mode, int width) {
  const int table = osd_mode == 2 ? 0 : osd_mode == 1 ? 1 : 2;
  for (const osd_geometry_row &row : camera_osd_geometry_table[table]) {
    if (row.stream_width == width) return row;
  }
  LOG_E("unkown:%d", width);
  return camera_osd_geometry_table[table][kFallbackRow];
}

struct logo_size {
  int32_t width;
  int32_t height;
};

// The limits are exclusive, so 1920 still gets 190x50 and 2304 gets 230x60; an unknown type yields
// 0x0.
logo_size logo_of(int logo_type, int width) {
  if (logo_type != 0) {
    LOG_E("unkown logo_type:%d !", logo_type);
    return {0, 0};
  }
  if (width > 2304) return {256, 68};
  if (width > 1920) return {230, 60};
  if (width > 1280) return {190, 50};
  return {66, 18};
}

bool store(int32_t &field, int32_t value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

// Returns 0 when at least one field changed and -1 when all matched already, so -1 is not a
// failure. The loop ends at the first invalid channel.
int camera_handle_osd_param_adapt() {
  camera_param *p = camera_handle_param();
  osd_info &osd = p->osd_info;
  bool changed = false;
  for (int n = 0; n < CAMERA_STREAM_CHANNELS && camera_handle_valid_chn(n); n++) {
    const int w = p->venc_info.infos[n].width;
    const osd_geometry_row &g = geometry_of(osd.osd_mode, w);
    const logo_size logo = logo_of(osd.logo_type, w);
    changed |= store(osd.time[n].width, g.time_width);
    changed |= store(osd.time[n].height, g.time_height);
    changed |= store(osd.time[n].font, g.font);
    changed |= store(osd.logo[n].width, logo.width);
    changed |= store(osd.logo[n].height, logo.height);
  }
  return changed ? 0 : -1;
}
