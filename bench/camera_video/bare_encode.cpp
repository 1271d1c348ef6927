// The baseline of camd_cpu.sh: the streams of a camera on its default
// settings, encoded bare. The settings come from the same code camd uses
// (camera.json's defaults in the device root of CAMD_ROOT, the video layer's
// encoder attributes), the pictures from the same test-picture drawing as the
// synthetic sensor, at the same sizes and rates, each stream on a thread of
// its own as camd's encoder channels are. What camd adds around this
// (sensor and frame-source thread, bind graph, OSD stage, stream tasks,
// rings, its other services) is what the ratio measures.
//
// Usage: bare_encode SECONDS. Prints "size WxH" of each stream on standard
// error, then every second "pictures N0 N1" (the pictures each stream encoded
// so far) on standard output; ends after SECONDS or at SIGTERM.
#include <imp/imp_encoder.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "camera_param.h"
#include "codec.h"
#include "ingenic_venc.h"
#include "ingenic_video_attr.h"
#include "main_param.h"
#include "test_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;
void on_term(int) { g_stop = 1; }

struct Stream {
  imp_host::CodecSettings settings;
  int fps = 0;
  std::atomic<long> pictures{0};
};

// The attributes of stream channel n as the video layer's channel creation
// builds them: the encoder's defaults for the profile and mode, then the
// rate control of the settings.
imp_host::CodecSettings settings_of(int n, const venc_info &venc, const ingenic_video_attr &attr) {
  const venc_chn_info &c = venc.infos[n];
  const IMPEncoderChnAttr &rec = attr.enc_attr[n];
  const bool rated = c.cvbr == 1 || c.cvbr == 2 || c.cvbr == 4 || c.cvbr == 8;
  IMPEncoderChnAttr a{};
  IMP_Encoder_SetDefaultParam(&a, rec.encAttr.eProfile, static_cast<IMPEncoderRcMode>(c.cvbr),
                              static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height),
                              static_cast<uint32_t>(ingenic_venc_fps(c.framerate)), 1, static_cast<uint32_t>(c.gop), 1,
                              -1, static_cast<uint32_t>(rated ? c.bitrate : 512));
  if (a.rcAttr.attrRcMode.rcMode == rec.rcAttr.attrRcMode.rcMode) a.rcAttr.attrRcMode = rec.rcAttr.attrRcMode;
  return imp_host::codec_settings(a);
}

void run(Stream &s, const imp_host::PictureSettings &sensor, Clock::time_point end) {
  auto codec = imp_host::make_codec(s.settings);
  if (!codec) {
    std::fprintf(stderr, "codec %dx%d cannot be opened\n", s.settings.width, s.settings.height);
    std::exit(1);
  }
  imp_host::Frame picture(s.settings.width, s.settings.height);
  imp_host::EncodedPicture out;
  const auto period = std::chrono::microseconds(1000000 / s.fps);
  auto next = Clock::now();
  // The sensor's picture number advances with its own rate.
  const uint32_t step = static_cast<uint32_t>(sensor.sensor_fps / s.fps > 0 ? sensor.sensor_fps / s.fps : 1);
  for (uint32_t n = 0; next < end && g_stop == 0; n += step) {
    imp_host::render_test_picture(sensor, n, imp_host::picture_text(n), picture);
    if (codec->encode(picture, false, out)) ++s.pictures;
    next += period;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  capset caps{};
  main_param_capset_default(&caps);
  camera_default_capset defaults{};
  camera_handle_param_cat(&caps.camera_capset, &defaults);
  auto param = std::make_unique<camera_param>();
  camera_param_init(param.get(), &defaults);
  ingenic_video_attr attr{};
  ingenic_venc_param_set(&attr, &param->venc_info, &param->isp_info);

  imp_host::PictureSettings sensor;
  sensor.sensor_width = param->isp_info.width;
  sensor.sensor_height = param->isp_info.height;
  sensor.sensor_fps = param->isp_info.source_frame;
  // The camera flips a sensor mounted upside down back; the picture is drawn
  // upright either way at the same cost.
  std::vector<std::unique_ptr<Stream>> streams;
  for (int n = 0; n < param->venc_info.channles && n < 2; ++n) {
    auto s = std::make_unique<Stream>();
    s->settings = settings_of(n, param->venc_info, attr);
    s->fps = ingenic_venc_fps(param->venc_info.infos[n].framerate);
    std::fprintf(stderr, "size %dx%d\n", s->settings.width, s->settings.height);
    streams.push_back(std::move(s));
  }
  std::signal(SIGTERM, on_term);
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (auto &s : streams) threads.emplace_back(run, std::ref(*s), sensor, end);
  while (Clock::now() < end && g_stop == 0) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("pictures");
    for (const auto &s : streams) std::printf(" %ld", s->pictures.load());
    std::printf("\n");
    std::fflush(stdout);
  }
  for (auto &t : threads) t.join();
  return 0;
}
