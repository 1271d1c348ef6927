// The time tasks: one a channel, redrawing the local time into region 0 twice
// a second.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ingenic_osd_state.h"
#include "sdl_bitmap.h"
#include "time_utils.h"
#include "utils_log.h"

namespace {

// The pause between passes; the drawing time comes on top of it.
constexpr int kHalfSecondMs = 500;
const char *const kTaskNames[OSD_CHANNELS] = {"osd_main", "osd_sub"};

// One redraw. Problems are logged once a task (they would repeat twice a
// second); *logged and *place_logged remember that.
void draw_time(int chn, bool *logged, bool *place_logged) {
  const osd_info &osd = *ingenic_osd().osd;
  const osd_place &place = ingenic_osd().time_place[chn];
  // A cut place is logged and still drawn, while one outside the picture only has its region
  // hidden.
  if (place.outside || place.cut) {
    if (!*place_logged) {
      char what[32];
      std::snprintf(what, sizeof what, "time of channel %d", chn);
      ingenic_osd_place_log(what, place);
    }
    *place_logged = true;
    if (place.outside) {
      ingenic_osd_Show(chn, OSD_REGION_TIME, 0, nullptr);
      return;
    }
  }
  // The region as placed: the text is drawn into the part inside the picture.
  osd_item item = osd.time[chn];
  // The region was created at the placed size, so the bitmap must have rows of that width. In a
  // 1920 wide picture, a 400 wide item at x 1800 is drawn 120 wide.
  if (place.cut) {
    item.width = place.w;
    item.height = place.h;
  }
  std::vector<uint16_t> bitmap;
  int w = 0, h = 0;
  const int rc = ingenic_osd_time_bitmap(item, osd.osd_mode, &bitmap, &w, &h);
  // No bitmap was filled in, so the region is left as it is.
  if (rc == -2) {
    if (!*logged) LOG_E("time region of channel %d is %dx%d: nothing to draw", chn, item.width, item.height);
    *logged = true;
    return;
  }
  // No return here: the bitmap is all clear, and showing it wipes the previous time instead of
  // leaving a stale one standing.
  if (rc == -1) {
    if (!*logged) LOG_E("time text of channel %d cannot be rendered at font %d", chn, item.font);
    *logged = true;
  } else if (rc == 1) {
    if (!*logged) LOG_W("time text of channel %d is %dx%d, cut to its %dx%d region", chn, w, h, item.width, item.height);
    *logged = true;
  }
  if (ingenic_osd_Show(chn, OSD_REGION_TIME, item.enable, bitmap.data()) != 1) {
    LOG_E("ingenic_osd_Show(nChn:%d nRgnIndex:%d)  fail ", chn, OSD_REGION_TIME);
  }
}

// Draws at once, then again after each pause until sleep_ms returns false. The log flags live in
// this call, so a restarted task reports its problems anew.
void time_task(int chn) {
  camd::StopThread &task = ingenic_osd().time_task[chn];
  bool logged = false;
  bool place_logged = false;
  do {
    // Read on each pass, so switching the time on or off takes effect without restarting the task.
    if (ingenic_osd().osd->time[chn].enable != 0) {
      draw_time(chn, &logged, &place_logged);
    } else {
      ingenic_osd_Show(chn, OSD_REGION_TIME, 0, nullptr);
      // A disabled channel pauses here and again in the loop condition, so it is looked at about
      // once a second and enabling it can take that long to show.
      if (!task.sleep_ms(kHalfSecondMs)) break;
    }
  } while (task.sleep_ms(kHalfSecondMs));
}

}  // namespace

int ingenic_osd_time_bitmap(const osd_item &item, int mode, std::vector<uint16_t> *bitmap, int *text_w, int *text_h) {
  const int w = item.width, h = item.height;
  if (w <= 0 || h <= 0 || bitmap == nullptr) return -2;
  // Cleared before rendering, so a failed render still hands back a clear bitmap of the full size.
  bitmap->assign(static_cast<size_t>(w) * h, SDL_BITMAP_CLEAR);
  char text[LOCALTIME_STRING_MAX] = {};
  localtime_string(text, mode);
  sdl_text rendered(item.font, text);
  if (!rendered.ok()) return -1;
  const sdl_bitmap &bm = rendered.bitmap();
  if (text_w != nullptr) *text_w = bm.width;
  if (text_h != nullptr) *text_h = bm.height;
  // Rows at stride w, cutting what lies beyond the region.
  const int cw = std::min(w, bm.width), ch = std::min(h, bm.height);
  for (int y = 0; y < ch; ++y) {
    std::memcpy(&(*bitmap)[static_cast<size_t>(y) * w], bm.pixels + static_cast<size_t>(y) * bm.stride,
                static_cast<size_t>(cw) * sizeof(uint16_t));
  }
  // A text of 420x30 in a 400x32 region gives cw 400 and ch 30: the width was cut, so the result
  // is 1.
  return cw == bm.width && ch == bm.height ? 0 : 1;
}

int ingenic_osd_time_start(int chn) {
  if (!ingenic_osd_valid_chn(chn)) return 0;
  camd::StopThread &task = ingenic_osd().time_task[chn];
  // Starting a running task counts as success and does not create a second one.
  if (task.started()) return 1;
  // chn is captured by value because the task runs on after this call returns.
  if (!task.start(kTaskNames[chn], [chn] { time_task(chn); })) {
    if (chn == 0) {
      LOG_E("pthread_create ingenic_osd_main_show_task error");
    } else {
      LOG_E("pthread_create ingenic_osd_sub_show_task error");
    }
    return 0;
  }
  return 1;
}

// Stopping a channel out of range does nothing and still returns 1.
int ingenic_osd_time_stop(int chn) {
  if (chn >= 0 && chn < OSD_CHANNELS) ingenic_osd().time_task[chn].stop();
  return 1;
}
