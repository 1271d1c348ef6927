// The baseline of camd_cpu.sh: the streams of a camera on its default
// settings, encoded bare. The settings come from the same code camd uses
// (camera.json's defaults in the device root of CAMD_ROOT, the video layer's
// encoder attributes), the pictures from the same test-picture drawing as the
// synthetic sensor, at the same sizes and rates, each stream on a thread of
// its own as camd's encoder channels are. A stream takes the sensor pictures
// its frame source keeps (m of every n at the sensor's rate, counted the
// same way), so the picture moves as far between two encoded pictures as in
// camd. The sub stream's pictures are also encoded as JPEG at the snapshot
// channel's size and quality: the camera keeps that channel receiving the
// sub stream's pictures all the time, so it is one of the streams it
// encodes. What camd adds around this (sensor and frame-source thread, bind
// graph, OSD stage, stream tasks, rings, its other services) is what the
// ratio measures.
//
// Usage: bare_encode SECONDS. Prints "size WxH" of each stream on standard
// error, then every second "pictures MS N0 N1" (milliseconds since the start
// and the pictures each stream encoded so far) on standard output; ends after
// SECONDS or at SIGTERM.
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
#include "frame_rate.h"
#include "ingenic_venc.h"
#include "ingenic_video_attr.h"
#include "main_param.h"
#include "test_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Quality of the snapshot channel's JPEG pictures, as its creation sets it.
constexpr int kSnapQp = 25;

volatile std::sig_atomic_t g_stop = 0;
void on_term(int) { g_stop = 1; }

struct Stream {
  imp_host::CodecSettings settings;
  int fps = 0;
  bool snapshots = false;  // its pictures also go to the JPEG channel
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

// The snapshot channel's settings: JPEG of its size at the sub stream's rate.
imp_host::CodecSettings snap_settings(const snap_info &snap, int fps) {
  IMPEncoderChnAttr a{};
  IMP_Encoder_SetDefaultParam(&a, IMP_ENC_PROFILE_JPEG, IMP_ENC_RC_MODE_FIXQP, static_cast<uint16_t>(snap.width),
                              static_cast<uint16_t>(snap.height), static_cast<uint32_t>(fps), 1, 0, 0, kSnapQp, 0);
  return imp_host::codec_settings(a);
}

std::unique_ptr<imp_host::Codec> open_codec(const imp_host::CodecSettings &s) {
  auto codec = imp_host::make_codec(s);
  if (!codec) {
    std::fprintf(stderr, "codec %dx%d cannot be opened\n", s.width, s.height);
    std::exit(1);
  }
  return codec;
}

void run(Stream &s, const imp_host::PictureSettings &sensor, const imp_host::CodecSettings *snap,
         Clock::time_point end) {
  auto codec = open_codec(s.settings);
  std::unique_ptr<imp_host::Codec> jpeg = snap != nullptr ? open_codec(*snap) : nullptr;
  imp_host::Frame picture(s.settings.width, s.settings.height);
  std::unique_ptr<imp_host::Frame> scaled;
  if (snap != nullptr && (snap->width != s.settings.width || snap->height != s.settings.height))
    scaled = std::make_unique<imp_host::Frame>(snap->width, snap->height);
  imp_host::EncodedPicture out;
  const imp_host::FrameRate sensor_rate{static_cast<uint32_t>(sensor.sensor_fps), 1};
  const imp_host::FrameRate rate{static_cast<uint32_t>(s.fps), 1};
  const auto sensor_period = std::chrono::microseconds(1000000 / sensor.sensor_fps);
  imp_host::RateThinner thin;
  const auto start = Clock::now();
  // Sensor picture n is due n sensor periods after the start; the stream
  // encodes the ones its frame source keeps.
  for (uint32_t n = 0; g_stop == 0; ++n) {
    if (!thin.keep(sensor_rate, rate)) continue;
    const auto due = start + n * sensor_period;
    if (due >= end) break;
    std::this_thread::sleep_until(due);
    imp_host::render_test_picture(sensor, n, imp_host::picture_text(n), picture);
    if (codec->encode(picture, false, out)) ++s.pictures;
    if (jpeg) {
      if (scaled) imp_host::scale_nv12(picture, scaled->data.data(), scaled->width, scaled->height);
      jpeg->encode(scaled ? *scaled : picture, false, out);
    }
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
    s->snapshots = n == 1 && param->snap_info.enable != 0;
    std::fprintf(stderr, "size %dx%d\n", s->settings.width, s->settings.height);
    streams.push_back(std::move(s));
  }
  imp_host::CodecSettings snap;
  for (const auto &s : streams)
    if (s->snapshots) snap = snap_settings(param->snap_info, s->fps);
  std::signal(SIGTERM, on_term);
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (auto &s : streams) threads.emplace_back(run, std::ref(*s), sensor, s->snapshots ? &snap : nullptr, end);
  for (auto tick = start; Clock::now() < end && g_stop == 0;) {
    tick += std::chrono::seconds(1);
    std::this_thread::sleep_until(tick);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::printf("pictures %lld", static_cast<long long>(ms));
    for (const auto &s : streams) std::printf(" %ld", s->pictures.load());
    std::printf("\n");
    std::fflush(stdout);
  }
  for (auto &t : threads) t.join();
  return 0;
}
