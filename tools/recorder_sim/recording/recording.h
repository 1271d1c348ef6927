#pragma once
// A recording as a player opens it: the camera's video and audio frames muxed
// with their time stamps into one Matroska file through libavformat. The
// file starts at a key frame, whose parameter sets (SPS/PPS, and the VPS of
// H.265) become the track's codec data; frames come in the camera's own
// format (Annex B video, G.711 audio) and are written as they are.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace camd::recsim {

// Codec numbers as the camera's frame information carries them.
inline constexpr int kPayloadH264 = 96;
inline constexpr int kPayloadH265 = 265;
inline constexpr int kAudioG711A = 19;
inline constexpr int kAudioG711U = 20;

struct VideoTrack {
  int codec = kPayloadH264;  // kPayloadH264 or kPayloadH265
  int width = 0;
  int height = 0;
  int fps = 0;  // 0: not known
};

struct AudioTrack {
  int codec = kAudioG711A;  // kAudioG711A or kAudioG711U
  int sample_rate = 8000;
};

class Recording {
 public:
  explicit Recording(std::string path);
  ~Recording();  // finishes the file
  Recording(const Recording &) = delete;
  Recording &operator=(const Recording &) = delete;

  // Opens the file with its tracks; key_frame is the first video frame and
  // must hold the parameter sets (it is not written: pass it to add_video).
  // False, with error(), on a codec it cannot carry or a file it cannot open.
  bool start(const VideoTrack &video, const std::optional<AudioTrack> &audio, std::span<const uint8_t> key_frame);
  bool started() const;
  // ms: the frame's time on the recording's clock (0 = its start). A frame
  // that does not come after its track's previous one is refused (false).
  bool add_video(std::span<const uint8_t> frame, int64_t ms, bool key);
  bool add_audio(std::span<const uint8_t> frame, int64_t ms);
  // Writes the file's index and closes it; adding afterwards does nothing.
  void finish();

  const std::string &path() const { return path_; }
  const std::string &error() const { return error_; }
  uint64_t video_frames() const { return video_frames_; }
  uint64_t audio_frames() const { return audio_frames_; }

 private:
  struct Av;
  bool write(int stream, std::span<const uint8_t> data, int64_t ms, int64_t duration, bool key);
  bool fail(const std::string &what, int err);

  std::string path_;
  std::string error_;
  std::unique_ptr<Av> av_;
  int audio_rate_ = 0;
  int64_t frame_ms_ = 0;
  int64_t last_ms_[2] = {-1, -1};
  uint64_t video_frames_ = 0;
  uint64_t audio_frames_ = 0;
};

}  // namespace camd::recsim
