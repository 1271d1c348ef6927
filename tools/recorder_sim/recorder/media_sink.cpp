/*
 * Each media packet passes through take, which checks its size and adds a CRC, then the loss and
 * frame counters, then note, and last the recording. The recording starts late: record_video holds
 * frames from a key frame on until audio() has worked out a sample rate or kMaxHeld is reached,
 * and start_with_held then opens the file and writes them. It also sets t0_, which stamp needs, so
 * no frame may be stamped before it. There is no locking here, so the caller must serialise the
 * calls.
 */
#include "media_sink.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "api/rf_api.h"

namespace camd::recsim {

namespace {

constexpr size_t kInfoLen = sizeof(shm_frame_info);
// Video held back from the recording's start while the audio rate is not
// known yet: at most this many frames (then it starts without audio).
constexpr size_t kMaxHeld = 50;

}  // namespace

// G.711 carries one byte per sample, so bytes per second is the sample rate: 160 bytes in 20 ms
// give 8000. The 5 % tolerance absorbs pts rounded to whole milliseconds: 1024 bytes in 23 ms give
// about 44522, taken as 44100. Where two ranges overlap, the lower rate wins.
int audio_rate_of(uint32_t len, uint64_t pts_step) {
  if (len == 0 || pts_step == 0) return 0;
  const double rate = double(len) * 1000.0 / double(pts_step);
  static const int common[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};
  for (int r : common)
    if (std::fabs(rate - r) <= r * 0.05) return r;
  return 0;
}

MediaSink::MediaSink(const std::string &recording_path, const std::string &index_path) {
  if (!recording_path.empty()) recording_ = std::make_unique<Recording>(recording_path);
  if (!index_path.empty()) index_ = std::fopen(index_path.c_str(), "w");
}

MediaSink::~MediaSink() {
  finish();
  if (index_ != nullptr) std::fclose(index_);
}

void MediaSink::new_session() {
  for (Track *t : {&video_, &audio_}) {
    t->last_no.reset();
    t->clock.restart();
  }
  // Without this the first audio frame of the new log-in could be paired with the last of the old
  // one. A rate already found, the open file and t0_ carry over.
  audio_prev_.reset();
  session_first_ = true;
  wait_key_ = true;
}

std::string MediaSink::recording_error() const { return recording_ ? recording_->error() : ""; }

std::optional<FrameRecord> MediaSink::take(std::span<const uint8_t> payload, bool video) {
  FrameRecord r;
  r.video = video;
  if (payload.size() < kInfoLen) {
    ++counters_.bad_packets;
    return std::nullopt;
  }
  std::memcpy(&r.info, payload.data(), kInfoLen);
  // The stated length must fill the packet exactly; the CRC below reads that many bytes.
  if (r.info.len != payload.size() - kInfoLen) {
    ++counters_.bad_packets;
    return std::nullopt;
  }
  r.crc = qv_calc_crc32(payload.data() + kInfoLen, int(r.info.len));
  return r;
}

void MediaSink::note(const FrameRecord &r) {
  if (index_ != nullptr) {
    std::fprintf(index_, "%c %u %d %u %08x %" PRIu64 " %" PRIu64 "\n", r.video ? 'V' : 'A', r.info.frame_no,
                 r.info.is_key, r.info.len, r.crc, r.info.pts, r.info.utc_ms);
    // Flushed line by line, so the index can be followed while frames arrive.
    std::fflush(index_);
  }
  if (sink_) sink_(r);
}

int64_t MediaSink::stamp(Track &t, const shm_frame_info &info) {
  // The subtraction is signed: a frame published before the recording's start gives a negative
  // offset instead of wrapping.
  const int64_t ms = t.clock.stamp(info.pts, info.frame_no, int64_t(info.utc_ms) - *t0_);
  counters_.video_jumps = video_.clock.jumps();
  counters_.audio_jumps = audio_.clock.jumps();
  return ms;
}

bool MediaSink::video(std::span<const uint8_t> payload) {
  auto r = take(payload, true);
  if (!r) return false;
  const shm_frame_info &info = r->info;
  bool gap = false;
  if (video_.last_no && info.frame_no != *video_.last_no + 1) {
    gap = true;
    // From 5 to 8, two frames are lost. A repeated or lower number is still a gap, but adds
    // nothing to the count.
    if (info.frame_no > *video_.last_no) counters_.lost_frames += info.frame_no - *video_.last_no - 1;
  }
  video_.last_no = info.frame_no;
  if (session_first_) {
    session_first_ = false;
    // Must run before video_frames is incremented: zero marks the very first session, and later
    // sessions can only keep the flag or clear it.
    counters_.first_key = (counters_.video_frames == 0 || counters_.first_key) && info.is_key == 1;
  }
  ++counters_.video_frames;
  counters_.video_bytes += info.len;
  if (info.is_key == 1) ++counters_.key_frames;
  note(*r);
  // Cleared before record_video, so that this frame, if it is a key frame, can begin the new run
  // itself.
  if (gap) {
    wait_key_ = true;
    held_.clear();
  }
  record_video(info, payload.subspan(kInfoLen));
  return gap;
}

void MediaSink::video_lost() {
  wait_key_ = true;
  held_.clear();
}

void MediaSink::audio(std::span<const uint8_t> payload) {
  auto r = take(payload, false);
  if (!r) return;
  const shm_frame_info &info = r->info;
  if (audio_.last_no && info.frame_no > *audio_.last_no + 1) counters_.audio_lost += info.frame_no - *audio_.last_no - 1;
  audio_.last_no = info.frame_no;
  ++counters_.audio_frames;
  counters_.audio_bytes += info.len;
  note(*r);
  if (!audio_track_) {
    // Only neighbouring frames give a true step. The step spans the earlier frame's samples, hence
    // its length: 160 bytes at pts 1000, followed by pts 1020, give 8000.
    if (audio_prev_ && info.frame_no == audio_prev_->frame_no + 1 && info.pts > audio_prev_->pts) {
      int rate = audio_rate_of(audio_prev_->len, info.pts - audio_prev_->pts);
      if (rate > 0) audio_track_ = AudioTrack{info.type, rate};
    }
    audio_prev_ = info;
  }
  if (recording_ && !recording_->started() && !start_failed_ && !held_.empty() && audio_track_)
    start_with_held(true);  // the audio rate is known now
  if (recording()) {
    if (recording_->add_audio(payload.subspan(kInfoLen), stamp(audio_, info))) ++counters_.recorded_audio;
  }
}

void MediaSink::start_with_held(bool with_audio) {
  // Callers make sure held_ is not empty. Its first frame is a key frame, which supplies the
  // track's parameters and the zero of the time line.
  std::vector<Held> held = std::move(held_);
  held_.clear();
  const Held &key = held.front();
  VideoTrack v{key.info.type, int(key.info.width), int(key.info.height), int(key.info.fps)};
  std::optional<AudioTrack> a;
  if (with_audio) a = audio_track_;
  if (!recording_->start(v, a, key.bytes)) {
    // A failed start is final: the held frames are dropped and record_video takes no more.
    start_failed_ = true;
    return;
  }
  t0_ = int64_t(key.info.utc_ms);
  for (const Held &h : held)
    if (recording_->add_video(h.bytes, stamp(video_, h.info), h.info.is_key == 1)) ++counters_.recorded_video;
}

void MediaSink::record_video(const shm_frame_info &info, std::span<const uint8_t> bytes) {
  if (!recording_ || start_failed_) return;
  if (wait_key_) {
    if (info.is_key != 1) return;
    wait_key_ = false;
  }
  if (recording_->started()) {
    if (recording_->add_video(bytes, stamp(video_, info), info.is_key == 1)) ++counters_.recorded_video;
    return;
  }
  // The file starts at this key frame once the audio track is known.
  held_.push_back({info, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  if (audio_track_ || held_.size() >= kMaxHeld) start_with_held(audio_track_.has_value());
}

void MediaSink::finish() {
  if (recording_) recording_->finish();
}

}  // namespace camd::recsim
