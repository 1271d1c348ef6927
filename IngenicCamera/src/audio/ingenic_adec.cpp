// The playback task "audio_play": every queued sound file first, then one
// frame of "AUDIO_ADEC"; the speaker amplifier is on while sound plays and
// off after a quiet spell.
#include <imp/imp_audio.h>
#include <imp/imp_log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "device_root.h"
#include "g711.h"
#include "ingenic_audio.h"
#include "ingenic_audio_state.h"
#include "sdk_gpio.h"
#include "utils_log.h"

namespace {

constexpr const char *kTag = "AudioOut";
constexpr int kAoDev = 0;
constexpr int kAoChn = 0;
constexpr size_t kFileFrame = 320;  // A-law bytes of one file frame
constexpr int kFramePauseMs = 20;
constexpr int kIdlePauseMs = 50;
constexpr int kBadTypePauseMs = 20;
constexpr int kIdleRounds = 100;  // quiet rounds before the amplifier goes off
constexpr int kPiece = 640;       // PCM bytes sent at once
// Beyond the time a full output buffer takes to play out, before a refused
// piece counts as a failure.
constexpr std::chrono::milliseconds kRefusalSpare{200};

void amplifier(ingenic_audio_state &s, bool on) {
  s.speaker = on;
  sdk_gpio_state line{E_SDK_GPIO_SPEAKER, on ? 1 : 0};
  SDK_Cmd_Impl(SDK_CMD_CAMERA_GPIO_STATE_SET, &line);
}

void sound_starts(ingenic_audio_state &s) {
  s.idle = 0;
  if (!s.speaker) amplifier(s, true);
}

// How long a full output buffer takes to play out: its frames at its rate.
std::chrono::milliseconds buffer_time(const IMPAudioIOAttr &ao) {
  const int rate = static_cast<int>(ao.samplerate) > 0 ? static_cast<int>(ao.samplerate) : 8000;
  return std::chrono::milliseconds(int64_t{ao.frmNum} * ao.numPerFrm * 1000 / rate);
}

// Sends one piece of PCM without blocking. The output's buffer holds
// frmNum frames and plays them out in real time, so sound handed over faster
// than that fills it and the output refuses the piece: the piece is offered
// again until the buffer has had time to play out. Only a refusal that lasts
// longer (or a stop) is a failure.
bool send(ingenic_audio_state &s, const void *pcm, int len) {
  IMPAudioFrame frame{};
  frame.bitwidth = AUDIO_BIT_WIDTH_16;
  frame.soundmode = AUDIO_SOUND_MODE_MONO;
  frame.virAddr = reinterpret_cast<uintptr_t>(pcm);
  frame.len = len;
  const auto give_up = std::chrono::steady_clock::now() + buffer_time(s.ao) + kRefusalSpare;
  while (IMP_AO_SendFrame(kAoDev, kAoChn, &frame, NOBLOCK) != 0) {
    if (std::chrono::steady_clock::now() >= give_up || !s.playback.sleep_ms(kFramePauseMs)) return false;
  }
  return true;
}

// A file descriptor closed when it goes.
class FileFd {
 public:
  explicit FileFd(int fd) : fd_(fd) {}
  ~FileFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileFd(const FileFd &) = delete;
  FileFd &operator=(const FileFd &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Fills buf from fd; false at the end of the file or on an error before
// len bytes came.
bool read_frame(int fd, uint8_t *buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    const ssize_t n = ::read(fd, buf + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Plays one file frame by frame; false when the output refused a frame.
// Only regular files play: the open does not wait (a named pipe without a
// writer would hold the task, and with it the stop, for as long as it has
// none), and anything else is skipped.
bool play_file(ingenic_audio_state &s, const char *path) {
  const FileFd fd(::open(camd::root_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    LOG_E("open file:%s error", path);
    return true;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    LOG_E("file:%s is not a regular file, skipped", path);
    return true;
  }
  uint8_t code[kFileFrame];
  int16_t pcm[kFileFrame];
  bool sent = true;
  size_t frames = 0;
  while (!s.playback.stopping()) {
    // Only whole frames play: a short read ends the file.
    if (!read_frame(fd.get(), code, kFileFrame)) {
      if (frames == 0) LOG_W("file:%s shorter than a frame, skipped", path);
      IMP_AO_FlushChnBuf(kAoDev, kAoChn);
      break;
    }
    MY_Audio_G711a2PCM(code, pcm, static_cast<int>(kFileFrame));
    if (!send(s, pcm, static_cast<int>(sizeof pcm))) {
      IMP_LOG_ERR(kTag, "send file %s frame error\n", path);
      sent = false;
      break;
    }
    ++frames;
    s.playback.sleep_ms(kFramePauseMs);
  }
  return sent;
}

void file_mode(ingenic_audio_state &s) {
  char path[128];
  while (!s.playback.stopping() && array_queue_pop(s.files, path) == 0) {
    path[sizeof path - 1] = '\0';
    sound_starts(s);
    if (!play_file(s, path)) return;
  }
}

// PCM of one ring frame into s.pcm; its byte count, or -1 for a type that
// does not play (or no memory).
int decode(ingenic_audio_state &s, int type, const uint8_t *data, uint32_t len) {
  const bool g711 = type == INGENIC_AUDIO_G711A || type == 0 || type == INGENIC_AUDIO_G711U;
  if (!g711 && type != INGENIC_AUDIO_PCM) return -1;
  const size_t bytes = g711 ? size_t{len} * 2 : len;
  if (s.pcm.size() * 2 < bytes) {
    try {
      s.pcm.resize((bytes + 1) / 2);
    } catch (const std::bad_alloc &) {
      LOG_E("malloc error");
      return -1;
    }
  }
  if (type == INGENIC_AUDIO_PCM) {
    std::memcpy(s.pcm.data(), data, len);
  } else if (type == INGENIC_AUDIO_G711U) {
    MY_Audio_G711u2PCM(data, s.pcm.data(), static_cast<int>(len));
  } else {
    MY_Audio_G711a2PCM(data, s.pcm.data(), static_cast<int>(len));
  }
  return static_cast<int>(bytes);
}

void buffer_step(ingenic_audio_state &s) {
  shm_frame_info info{};
  void *data = nullptr;
  uint32_t len = 0;
  if (shm_stream_get(s.adec_reader, &info, &data, &len) != 0) {
    if (s.speaker && ++s.idle >= kIdleRounds) {
      LOG_W("speaker wait time reach, disable speaker");
      s.idle = 0;
      amplifier(s, false);
    }
    s.playback.sleep_ms(kIdlePauseMs);
    return;
  }
  sound_starts(s);
  const int bytes = decode(s, info.type, static_cast<const uint8_t *>(data), len);
  if (bytes < 0) {
    s.playback.sleep_ms(kBadTypePauseMs);
    return;
  }
  const auto *pcm = reinterpret_cast<const uint8_t *>(s.pcm.data());
  for (int at = 0; at < bytes; at += kPiece) {
    const int piece = bytes - at < kPiece ? bytes - at : kPiece;
    if (!send(s, pcm + at, piece)) {
      IMP_LOG_ERR(kTag, "send buffer frame error\n");
      return;
    }
  }
}

void playback_task(ingenic_audio_state &s) {
  {
    std::lock_guard lock(s.reader_mu);
    s.adec_reader = shm_stream_read_create("adec_read", SHM_STREAM_NAME_AUDIO_ADEC);
  }
  while (!s.playback.stopping()) {
    file_mode(s);
    buffer_step(s);
  }
  std::lock_guard lock(s.reader_mu);
  shm_stream_destory(s.adec_reader);
  s.adec_reader = nullptr;
}

}  // namespace

int ingenic_adec_start() {
  ingenic_audio_state &s = ingenic_audio();
  if (s.playback.started()) return 0;
  if (!s.playback.start("audio_play", [&s] { playback_task(s); })) {
    LOG_E("Create Audio_PutShmLoop failed\n");
    return -1;
  }
  return 0;
}

int ingenic_adec_stop() {
  ingenic_audio().playback.stop();
  return 0;
}

int ingenic_adec_data_clean() {
  ingenic_audio_state &s = ingenic_audio();
  std::lock_guard lock(s.reader_mu);
  if (s.adec_reader != nullptr) shm_stream_sync(s.adec_reader);
  return 0;
}
