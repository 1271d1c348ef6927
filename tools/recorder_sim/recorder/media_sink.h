#pragma once
// What the recorder does with the camera's media packets: checks each video
// frame against the one before (consecutive numbers, a key frame first),
// counts what was lost, notes every frame with its CRC-32 in the frame index,
// and writes the frames into the recording. After a loss the recording waits
// for the next key frame, so that what it holds always decodes.
//
// Time stamps: the tracks are put on one clock, the recording's, by the
// camera's UTC milliseconds of publication (0 at the recording's first key
// frame); within a track the frames keep the spacing of the camera's own
// millisecond pts, except where the camera dropped frames (TrackClock).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recording.h"
#include "shm_stream.h"
#include "track_clock.h"

namespace camd::recsim {

// One frame as it arrived.
struct FrameRecord {
  bool video = true;
  shm_frame_info info{};
  uint32_t crc = 0;  // CRC-32 (qv_calc_crc32) of the frame's bytes
};

struct MediaCounters {
  uint64_t video_frames = 0;
  uint64_t key_frames = 0;
  uint64_t video_bytes = 0;
  uint64_t audio_frames = 0;
  uint64_t audio_bytes = 0;
  uint64_t lost_frames = 0;   // video frame numbers that never arrived
  uint64_t audio_lost = 0;    // audio frame numbers that never arrived
  uint64_t bad_packets = 0;   // media packets whose frame information disagrees with their size
  bool first_key = false;     // the first video frame of each log-in was a key frame
  uint64_t recorded_video = 0;
  uint64_t recorded_audio = 0;
  uint64_t video_jumps = 0;   // times the video moved on to the camera's clock (frames dropped in the camera)
  uint64_t audio_jumps = 0;
};

class MediaSink {
 public:
  using FrameSink = std::function<void(const FrameRecord &)>;

  // Empty paths keep nothing.
  MediaSink(const std::string &recording_path, const std::string &index_path);
  ~MediaSink();
  MediaSink(const MediaSink &) = delete;
  MediaSink &operator=(const MediaSink &) = delete;

  void set_frame_sink(FrameSink sink) { sink_ = std::move(sink); }
  // A new log-in: frame numbers may start afresh, and the first frame must be key.
  void new_session();
  // The payload of a media packet of the video or the audio channel. True
  // when frames were found missing before it (a key frame is then wanted).
  bool video(std::span<const uint8_t> payload);
  void audio(std::span<const uint8_t> payload);
  // A video packet that never arrived whole.
  void video_lost();
  // Writes the recording's index; nothing more is recorded.
  void finish();

  const MediaCounters &counters() const { return counters_; }
  // Why the recording could not start ("" while all is well).
  std::string recording_error() const;
  bool recording() const { return recording_ && recording_->started(); }

 private:
  struct Track {
    std::optional<uint32_t> last_no;
    TrackClock clock;
  };
  struct Held {
    shm_frame_info info;
    std::vector<uint8_t> bytes;
  };
  std::optional<FrameRecord> take(std::span<const uint8_t> payload, bool video);
  void note(const FrameRecord &r);
  int64_t stamp(Track &t, const shm_frame_info &info);
  void record_video(const shm_frame_info &info, std::span<const uint8_t> bytes);
  // Starts the file at the first held frame (a key frame) and writes the held ones.
  void start_with_held(bool with_audio);

  std::unique_ptr<Recording> recording_;
  FILE *index_ = nullptr;
  FrameSink sink_;
  MediaCounters counters_;
  // The encoder numbers only the frames it put out; the audio device every
  // frame it captured.
  Track video_{{}, TrackClock(TrackClock::Kind::kByClock)};
  Track audio_{{}, TrackClock(TrackClock::Kind::kByNumber)};
  bool session_first_ = true;   // no video frame yet in this log-in
  bool wait_key_ = true;        // the recording waits for a key frame
  bool start_failed_ = false;
  std::optional<int64_t> t0_;   // UTC ms of the recording's start
  // Audio seen before the recording starts: its codec and rate.
  std::optional<shm_frame_info> audio_prev_;
  std::optional<AudioTrack> audio_track_;
  std::vector<Held> held_;      // video from the first key frame, until the audio rate is known
};

// The sample rate of G.711 frames of len bytes that are pts_step ms apart,
// rounded to a common rate; 0 when it cannot be told.
int audio_rate_of(uint32_t len, uint64_t pts_step);

}  // namespace camd::recsim
