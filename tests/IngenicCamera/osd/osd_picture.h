#pragma once
// The OSD layer on a running video pipeline of small streams, and what its
// regions look like in decoded pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "decoded_picture.h"
#include "ingenic_osd.h"
#include "sdl_bitmap.h"
#include "video_fixture.h"

namespace camd::test {

class OsdPipeline : public VideoPipeline {
 protected:
  void SetUp() override {
    configure(upright_h264(640, 360, 320, 180, 5));
    osd_info &o = param->osd_info;
    // The time geometry the camera module gives these widths in mode 0.
    o.osd_mode = 0;
    o.time[0] = with_geometry(o.time[0], 16, 16, 240, 25, 24);
    o.time[1] = with_geometry(o.time[1], 8, 8, 120, 13, 12);
    o.logo[0] = with_geometry(o.logo[0], 560, 330, 66, 18, 24);
    o.logo[1] = with_geometry(o.logo[1], 250, 160, 66, 18, 24);
  }
  static osd_item with_geometry(osd_item it, int x, int y, int w, int h, int font) {
    it.point_x = x;
    it.point_y = y;
    it.width = w;
    it.height = h;
    it.font = font;
    return it;
  }
  // The OSD over the pipeline; with video, the streams are encoded too.
  void start_osd(bool video) {
    if (video) {
      ASSERT_TRUE(run());
    } else {
      init();
    }
    ingenic_osd_init(&param->osd_info, &param->venc_info);
    ingenic_osd_start();
    osd_started = true;
  }
  void TearDown() override {
    if (osd_started) {
      ingenic_osd_stop();
      ingenic_osd_uninit();
    }
    VideoPipeline::TearDown();
  }

  // A picture of the stream made after this call: frames from the next key
  // frame on, decoded, the last one.
  RgbPicture picture(int chn) {
    RingFrame f;
    while (next(chn, &f, std::chrono::milliseconds(0))) {
    }
    ingenic_video_force_IDR(chn);
    do {
      if (!next(chn, &f)) return {};
    } while (f.info.is_key != 1);
    std::vector<RingFrame> frames{f};
    for (int i = 0; i < 3 && next(chn, &f); ++i) frames.push_back(f);
    const std::string file = "/tmp/osd" + std::to_string(chn) + ".h264";
    {
      std::ofstream out(root.host(file), std::ios::binary);
      for (const auto &fr : frames) out.write(reinterpret_cast<const char *>(fr.data.data()), fr.data.size());
    }
    const venc_chn_info &info = param->venc_info.infos[chn];
    return decode_last_picture(root, file, "h264", info.width, info.height);
  }

  // How much brighter the picture is where `text` rendered at font has text
  // pixels than where it has its outline, with the render placed at (x, y)
  // and cut to w x h: high when the picture shows that text there.
  static double contrast(const RgbPicture &pic, int x, int y, int w, int h, int font, const std::string &text) {
    sdl_text t(font, text.c_str());
    if (!t.ok() || pic.empty()) return 0;
    const sdl_bitmap &bm = t.bitmap();
    double on = 0, off = 0;
    int n_on = 0, n_off = 0;
    for (int yy = 0; yy < std::min(h, bm.height); ++yy) {
      for (int xx = 0; xx < std::min(w, bm.width); ++xx) {
        if (x + xx >= pic.width || y + yy >= pic.height) continue;
        const uint16_t p = bm.pixels[yy * bm.stride + xx];
        if (p == SDL_BITMAP_TEXT) {
          on += pic.luma(x + xx, y + yy);
          ++n_on;
        } else if (p == SDL_BITMAP_OUTLINE) {
          off += pic.luma(x + xx, y + yy);
          ++n_off;
        }
      }
    }
    return n_on > 0 && n_off > 0 ? on / n_on - off / n_off : 0;
  }

  // The best contrast of the time texts of utc .. utc + span seconds (local
  // time offset_s east of UTC, mode 0) at the channel's time region; only of
  // the characters part = {first, count} when given.
  double time_contrast(const RgbPicture &pic, int chn, time_t utc, int span, int offset_s,
                       std::pair<int, int> part = {0, 64}) {
    const osd_item &it = param->osd_info.time[chn];
    double best = -1000;
    for (int s = 0; s <= span; ++s) {
      const time_t t = utc + s + offset_s;
      struct tm tm {};
      gmtime_r(&t, &tm);
      char text[96];
      std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
      const std::string all = text;
      int skip = 0;
      if (part.first > 0) {
        sdl_text before(it.font, all.substr(0, part.first).c_str());
        if (!before.ok()) return 0;
        skip = before.bitmap().width;
      }
      best = std::max(best, contrast(pic, it.point_x + skip, it.point_y, it.width - skip, it.height, it.font,
                                     all.substr(part.first, part.second)));
    }
    return best;
  }

  bool osd_started = false;
};

}  // namespace camd::test
