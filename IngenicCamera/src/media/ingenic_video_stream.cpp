// The stream tasks: each takes the encoded frames of its channel and
// publishes them, with their frame information, into the channel's ring.
#include <imp/imp_encoder.h>
#include <imp/imp_system.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "api_thr.h"
#include "ingenic_stream_packs.h"
#include "ingenic_venc.h"
#include "ingenic_video_state.h"
#include "time_utils.h"
#include "utils_log.h"

namespace {

// Runs one thread per stream channel that waits for an encoded frame, counts it for the rate
// printout, publishes it and gives it back to the encoder. Publishing joins the packs of the frame
// in the channel's buffer, describes the result and puts it into the ring, all under the channel's
// mutex so that a rebuild cannot interfere. The stop flag is read between frame steps only, so
// stopping a task waits for the step in progress.
constexpr uint32_t kPollMs = 1000;
constexpr auto kRetryPause = std::chrono::milliseconds(100);
// Rate printout period.
constexpr uint64_t kStatPeriodMs = 2000;
// Room added when the frame buffer grows.
constexpr size_t kGrowSlack = 32;
// NAL unit type of a non-key slice.
constexpr int kNalSlice = 1;

const char *const kTaskNames[INGENIC_VIDEO_CHANNELS] = {"main_video_stream_get", "sub_video_stream_get"};

uint64_t imp_ms() { return IMP_System_GetTimeStamp() / 1000; }

void stream_task(int chn) {
  API_THR_SetName(kTaskNames[chn]);
  ingenic_video_channel &c = ingenic_video().chn[chn];
  c.stat_bytes = 0;
  c.stat_frames = 0;
  c.stat_since_ms = imp_ms();
  while (c.stop.load() != 1) {
    if (ingenic_venc_stream_get(chn, &c.stream, ingenic_video_stream_put) != 0) {
      std::this_thread::sleep_for(kRetryPause);
    }
  }
}

// Runs before publication, so frames dropped later are counted too. Bits per millisecond are kbps:
// 50 frames with 500000 bytes in 2000 ms print as 25 FPS and 2000 kbps.
void count_frame(int chn, const IMPEncoderStream &stream) {
  ingenic_video_channel &c = ingenic_video().chn[chn];
  for (uint32_t i = 0; i < stream.packCount; ++i) c.stat_bytes += stream.pack[i].length;
  ++c.stat_frames;
  const uint64_t now = imp_ms();
  const uint64_t span = now - c.stat_since_ms;
  // If the clock went back, the unsigned span wraps to a huge value, hence the separate test.
  // Counting then goes on until the clock is a full period past the old start.
  if (now < c.stat_since_ms || span < kStatPeriodMs) return;
  std::printf("streamNum[%d]:FPS: %0.2f,Bitrate: %0.2f(kbps)\n", chn,
              static_cast<double>(c.stat_frames) * 1000.0 / static_cast<double>(span),
              static_cast<double>(c.stat_bytes) * 8.0 / static_cast<double>(span));
  c.stat_bytes = 0;
  c.stat_frames = 0;
  c.stat_since_ms = now;
}

// Copies the packs of one frame, in order, into out. A pack running past the
// end of the encoder's circular stream buffer continues at its start.
bool copy_packs(const IMPEncoderStream &stream, uint8_t *out) {
  // The caller must have made room in out for the sum of all pack lengths; nothing is bounded
  // here.
  size_t at = 0;
  for (uint32_t i = 0; i < stream.packCount; ++i) {
    ingenic_pack_piece pieces[2];
    const int n = ingenic_pack_pieces(stream, i, pieces);
    if (n == 0) return false;
    for (int k = 0; k < n; ++k) {
      std::memcpy(out + at, pieces[k].data, pieces[k].len);
      at += pieces[k].len;
    }
  }
  return true;
}

// Only the first pack decides. A frame that begins with parameter sets or an IDR slice has a type
// other than 1 and so counts as a key frame; a frame without packs counts as non-key.
int first_nal_type(int type, const IMPEncoderStream &stream) {
  if (stream.packCount == 0) return kNalSlice;
  const IMPEncoderNalType &nal = stream.pack[0].nalType;
  return type == INGENIC_PAYLOAD_H264 ? static_cast<int>(nal.h264NalType) : static_cast<int>(nal.h265NalType);
}

}  // namespace

int ingenic_video_task_start(int chn) {
  ingenic_video_channel &c = ingenic_video().chn[chn];
  if (c.task.joinable()) return 0;
  // Cleared before the thread exists; a task that still read 1 would end at once.
  c.stop = 0;
  try {
    c.task = std::thread(stream_task, chn);
  } catch (const std::system_error &) {
    c.stop = 1;
    LOG_E("Create ingenic_video_stream_task failed\n");
    return -1;
  }
  return 0;
}

// Can block for a whole poll of 1000 ms plus the 100 ms retry pause. It must not be called from
// the stream task, which would then join itself.
void ingenic_video_task_stop(int chn) {
  ingenic_video_channel &c = ingenic_video().chn[chn];
  c.stop = 1;
  if (c.task.joinable()) c.task.join();
}

int ingenic_venc_stream_get(int chn, IMPEncoderStream *stream, ingenic_stream_put_fn put) {
  // After a time-out there is nothing to take: asking for it could block the
  // task past its stop flag.
  if (IMP_Encoder_PollingStream(chn, kPollMs) != 0) {
    LOG_E("IMP_Encoder_PollingStream(%d) timeout", chn);
    return -1;
  }
  if (IMP_Encoder_GetStream(chn, stream, true) != 0) {
    LOG_E("IMP_Encoder_GetStream(%d) failed", chn);
    return -1;
  }
  count_frame(chn, *stream);
  // The result is ignored on purpose of the flow: a frame that could not be published must still
  // be released to the encoder below.
  if (put != nullptr) put(chn, stream);
  if (IMP_Encoder_ReleaseStream(chn, stream) != 0) {
    LOG_E("ingenic_venc_ReleaseStream(%d) failed", chn);
    return -1;
  }
  return 0;
}

int ingenic_video_stream_put(int chn, IMPEncoderStream *stream) {
  ingenic_video_state &s = ingenic_video();
  if (!ingenic_video_valid_chn(chn) || stream == nullptr || (stream->packCount > 0 && stream->pack == nullptr)) {
    return -1;
  }
  ingenic_video_channel &c = s.chn[chn];
  const venc_chn_info &info = s.venc->infos[chn];
  cmtx_hold hold(c.mutex);

  uint64_t total = 0;
  for (uint32_t i = 0; i < stream->packCount; ++i) total += stream->pack[i].length;
  // Keeps the length plus slack within 32 bits, the width of the length fields filled below.
  if (total > UINT32_MAX - kGrowSlack) return -1;
  if (total > c.buffer.size()) {
    try {
      // The buffer only grows here: a frame of 1000 bytes makes it 1032, so slightly larger ones
      // that follow need no new allocation.
      c.buffer.resize(total + kGrowSlack);
    } catch (const std::bad_alloc &) {
      LOG_E("no memory for a frame of %llu bytes, dropped", static_cast<unsigned long long>(total));
      return -1;
    }
  }
  if (!copy_packs(*stream, c.buffer.data())) {
    LOG_E("stream(%d) pack outside the stream buffer, frame dropped", chn);
    return -1;
  }

  // A frame rate below 1 would make the step a division by zero.
  const int fps = ingenic_venc_fps(info.framerate);
  // The stamp follows the nominal rate and not the clock: 25 fps adds 40 ms, 30 fps adds 33 with
  // the remainder cut off. Frames dropped above do not advance it.
  c.pts += static_cast<uint64_t>(1000 / (fps >= 1 ? fps : 1));

  shm_frame frame{};
  frame.info.type = info.type;
  frame.info.is_key = (info.type == INGENIC_PAYLOAD_H264 || info.type == INGENIC_PAYLOAD_H265) &&
                              first_nal_type(info.type, *stream) != kNalSlice
                          ? 1
                          : 0;
  frame.info.frame_no = stream->seq;
  frame.info.len = static_cast<uint32_t>(total);
  frame.info.pts = c.pts;
  const int64_t now_ms = utc_time_ms();
  frame.info.time = static_cast<uint32_t>(now_ms / 1000);
  frame.info.fps = static_cast<uint32_t>(fps);
  frame.info.width = static_cast<uint32_t>(info.width);
  frame.info.height = static_cast<uint32_t>(info.height);
  frame.info.utc_ms = static_cast<uint64_t>(now_ms);
  frame.info.chn = static_cast<uint8_t>(chn);
  // The record only borrows the channel's buffer, whose content lasts until the next frame is
  // assembled.
  frame.data = c.buffer.data();
  frame.len = static_cast<uint32_t>(total);
  shm_stream_put(c.writer, frame);
  return 0;
}
