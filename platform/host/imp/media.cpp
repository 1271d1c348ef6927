#include "media.h"

#include <pthread.h>

#include <algorithm>

#include "osd_blend.h"
#include "test_picture.h"

namespace imp_host {
namespace {

// One way a picture leaves a frame-source channel: the OSD stages it passes
// and the encoder channels at its end.
struct Path {
  std::vector<std::vector<OsdItem>> osd_stages;
  std::vector<std::shared_ptr<EncoderChannel>> encoders;
  int ivs_group = -1;  // an analysis group this way ends in, instead of encoders
};

struct Job {
  int chn = 0;
  PictureSettings settings;
  int width = 0, height = 0;
  FrameRate rate{};
  std::vector<Path> paths;
  bool keep = false;  // wanted by GetFrame or SnapFrame
};

std::vector<OsdItem> osd_items(const Media &m, int group) {
  std::vector<OsdItem> items;
  const OsdGroup &g = m.osd[group];
  if (!g.created || !g.started) return items;
  for (const auto &[handle, grp_attr] : g.regions) {
    const OsdRegion &r = m.regions[handle];
    if (!r.used) continue;
    OsdItem it{r.attr, r.data, grp_attr};
    if (osd_item_visible(it)) items.push_back(std::move(it));
  }
  return items;
}

void collect_paths(const Media &m, const IMPCell &cell, const std::vector<std::vector<OsdItem>> &stages,
                   std::vector<Path> &out, int depth = 0) {
  if (depth > 16) return;
  for (const IMPCell &dst : m.graph.destinations(cell)) {
    switch (dst.deviceID) {
      case DEV_ID_ENC: {
        if (!m.enc_group_created[dst.groupID]) break;
        Path p{stages, {}};
        for (int c = 0; c < kEncChannels; ++c)
          if (m.enc_registered_group[c] == dst.groupID && m.enc[c] && m.enc[c]->receiving())
            p.encoders.push_back(m.enc[c]);
        if (!p.encoders.empty()) out.push_back(std::move(p));
        break;
      }
      case DEV_ID_OSD: {
        auto next = stages;
        auto items = osd_items(m, dst.groupID);
        if (!items.empty()) next.push_back(std::move(items));
        collect_paths(m, {DEV_ID_OSD, dst.groupID, 0}, next, out, depth + 1);
        break;
      }
      case DEV_ID_IVS:
        if (dst.groupID >= 0 && dst.groupID < kIvsGroups && m.ivs_group_created[dst.groupID])
          out.push_back(Path{stages, {}, dst.groupID});
        collect_paths(m, {DEV_ID_IVS, dst.groupID, 0}, stages, out, depth + 1);
        break;
      default:
        break;
    }
  }
}

}  // namespace

Media::Media() {
  enc_registered_group.fill(-1);
  enc_max_streams.fill(3);
  // The sensor thread reads the clock: make the clock's own statics now, so
  // they outlive this object (and its thread) at the end of the program.
  (void)picture_text(0);
}

Media::~Media() {
  stop_sensor();
  tear_down();
}

Media &media() {
  static Media m;
  return m;
}

void Media::ivs_deliver(int group, const FramePtr &frame) {
  bool any = false;
  for (IvsChannel &c : ivs) {
    if (c.created && c.group == group && c.receiving) {
      c.pending = frame;
      any = true;
    }
  }
  if (any) ivs_cv.notify_all();
}

int64_t Media::now_us() const { return media_us(std::chrono::steady_clock::now()); }

int64_t Media::media_us(std::chrono::steady_clock::time_point t) const {
  return std::chrono::duration_cast<std::chrono::microseconds>(t - clock_base).count() + clock_offset_us;
}

void Media::start_sensor() {
  std::vector<ScriptedPerson> scene = load_person_scene();
  std::lock_guard lock(mu);
  if (sensor_thread_.joinable()) return;
  persons = std::move(scene);
  persons_first_picture = sensor_pictures + sensor_dropped;
  sensor_stop_ = false;
  sensor_thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "imp_sensor");
    sensor_loop();
  });
}

void Media::stop_sensor() {
  std::thread t;
  {
    std::lock_guard lock(mu);
    sensor_stop_ = true;
    t = std::move(sensor_thread_);
  }
  sensor_cv_.notify_all();
  if (t.joinable()) t.join();
}

void Media::tear_down() {
  std::array<std::shared_ptr<EncoderChannel>, kEncChannels> channels;
  {
    std::lock_guard lock(mu);
    channels = enc;
    for (auto &c : enc) c.reset();
    enc_group_created.fill(false);
    enc_registered_group.fill(-1);
    for (FsChannel &f : fs) f = FsChannel{};
    for (OsdGroup &g : osd) g = OsdGroup{};
    for (OsdRegion &r : regions) r = OsdRegion{};
    ivs_group_created.fill(false);
    for (IvsChannel &c : ivs) {
      // A reader inside the interface finds the channel gone when it returns.
      const uint64_t epoch = c.epoch + 1;
      c = IvsChannel{};
      c.epoch = epoch;
    }
    graph.clear();
  }
  frame_cv.notify_all();
  ivs_cv.notify_all();
  for (auto &c : channels)
    if (c) c->close();
}

// The sensor captures on its own clock: a picture's time is the instant it
// was due, so pictures are always whole periods apart and the channels'
// frame-rate thinning sees the sensor's real rhythm. Like a real sensor it
// never delays a picture: when this thread gets to the schedule a whole
// period or more late (a busy machine), the pictures due before the current
// one are gone, counted as dropped, and the sensor goes on with the one due
// now, so no picture is ever made more than a period after its time.
void Media::sensor_loop() {
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    TimePoint capture;
    {
      std::unique_lock lock(mu);
      if (sensor_cv_.wait_until(lock, next, [this] { return sensor_stop_; })) return;
      const FrameRate rate = isp.rate();
      const auto period = std::chrono::microseconds(1000000LL * rate.den / rate.num);
      const auto late = std::chrono::steady_clock::now() - next;
      if (late >= period) {
        const int64_t missed = late / period;
        sensor_missed_locked(next, missed, period);
        next += missed * period;
      }
      capture = next;
      next += period;
    }
    sensor_tick(capture);
  }
}

void Media::sensor_missed_locked(TimePoint first, int64_t count, std::chrono::microseconds period) {
  sensor_dropped += static_cast<uint64_t>(count);
  // The channels' thinning goes through the pictures that were never made,
  // so their rhythm stays the sensor's; a channel's encoders count the ones
  // they would have taken as lost. Only the latest few are told one by one.
  constexpr int64_t kTold = 4096;
  const FrameRate sensor_rate = isp.rate();
  for (int64_t i = std::max<int64_t>(count - kTold, 0); i < count; ++i) {
    const int64_t ts = std::max<int64_t>(media_us(first + i * period), 0);
    for (int n = 0; n < kFsChannels; ++n) {
      FsChannel &c = fs[n];
      if (!c.created || !c.enabled) continue;
      const FrameRate rate{static_cast<uint32_t>(c.attr.outFrmRateNum), static_cast<uint32_t>(c.attr.outFrmRateDen)};
      if (!c.thin.keep(sensor_rate, rate)) continue;
      std::vector<Path> paths;
      collect_paths(*this, {DEV_ID_FS, n, 0}, {}, paths);
      for (const Path &path : paths)
        for (const auto &enc_chn : path.encoders) enc_chn->missed(slower(sensor_rate, rate), ts);
    }
  }
}

void Media::sensor_tick(TimePoint capture) {
  std::vector<Job> jobs;
  uint32_t number;
  int64_t ts;
  {
    std::lock_guard lock(mu);
    // Numbered by its place on the sensor's schedule, dropped pictures included.
    number = static_cast<uint32_t>(sensor_pictures++ + sensor_dropped);
    // Never before the media clock's start (the system may have been set up
    // between the schedule and this tick).
    ts = std::max<int64_t>(media_us(capture), 0);
    const FrameRate sensor_rate = isp.rate();
    std::vector<PersonBox> boxes;
    const double t = static_cast<double>(number - persons_first_picture) * sensor_rate.den / sensor_rate.num;
    for (const ScriptedPerson &p : persons) boxes.push_back(p.at(t));
    for (int n = 0; n < kFsChannels; ++n) {
      FsChannel &c = fs[n];
      if (!c.created || !c.enabled) continue;
      const FrameRate rate{static_cast<uint32_t>(c.attr.outFrmRateNum), static_cast<uint32_t>(c.attr.outFrmRateDen)};
      if (!c.thin.keep(sensor_rate, rate)) continue;
      Job job;
      job.chn = n;
      job.width = c.attr.picWidth;
      job.height = c.attr.picHeight;
      job.rate = slower(sensor_rate, rate);
      PictureSettings &s = job.settings;
      s.sensor_width = isp.mode.width;
      s.sensor_height = isp.mode.height;
      s.sensor_fps = static_cast<int>((sensor_rate.num + sensor_rate.den / 2) / sensor_rate.den);
      if (c.attr.crop.enable) {
        s.crop_left = c.attr.crop.left;
        s.crop_top = c.attr.crop.top;
        s.crop_width = c.attr.crop.width;
        s.crop_height = c.attr.crop.height;
      }
      // A sensor mounted upside down delivers the scene turned; the ISP's
      // flips turn it again.
      s.mirror = isp.hflip != isp.mode.upside_down;
      s.flip = isp.vflip != isp.mode.upside_down;
      s.grey = isp.night;
      s.brightness = isp.brightness;
      s.contrast = isp.contrast;
      s.saturation = isp.saturation;
      s.sharpness = isp.sharpness;
      s.persons = boxes;
      collect_paths(*this, {DEV_ID_FS, n, 0}, {}, job.paths);
      job.keep = c.depth > 0 || c.snap_waiters > 0;
      if (job.keep || !job.paths.empty()) jobs.push_back(std::move(job));
    }
  }
  if (jobs.empty()) return;
  const std::string text = picture_text(number);
  for (Job &job : jobs) {
    std::shared_ptr<Frame> frame = make_frame(job.width, job.height);
    frame->timestamp_us = ts;
    frame->monotonic_us = std::chrono::duration_cast<std::chrono::microseconds>(capture.time_since_epoch()).count();
    frame->number = number;
    frame->rate = job.rate;
    render_test_picture(job.settings, number, text, *frame);
    FramePtr base = frame;
    // The OSD draws on a copy of the raw picture, unless nothing else sees
    // the raw one (a single path and no raw picture kept): then on the
    // picture itself, as the board's OSD does. Stages after the first draw
    // on the picture the first one made.
    const bool raw_unseen = job.paths.size() == 1 && !job.keep;
    for (const Path &path : job.paths) {
      FramePtr out = base;
      std::shared_ptr<Frame> drawn = raw_unseen ? frame : nullptr;
      for (const auto &stage : path.osd_stages) {
        if (!drawn) drawn = copy_frame(*out);
        osd_blend(*drawn, stage);
        out = drawn;
      }
      for (const auto &enc_chn : path.encoders) enc_chn->push(out);
      if (path.ivs_group >= 0) {
        std::lock_guard lock(mu);
        ivs_deliver(path.ivs_group, out);
      }
    }
    if (job.keep) {
      std::lock_guard lock(mu);
      FsChannel &c = fs[job.chn];
      c.latest = base;
      if (c.depth > 0) {
        c.queue.push_back(base);
        while (static_cast<int>(c.queue.size()) > c.depth) c.queue.pop_front();
      }
    }
  }
  frame_cv.notify_all();
}

}  // namespace imp_host
