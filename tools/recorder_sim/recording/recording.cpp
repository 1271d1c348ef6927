/*
 * Muxes one video track and at most one mono G.711 track into a Matroska file. start() checks the
 * codecs, takes the parameter sets from the key frame, builds the streams and writes the header.
 * From then on add_video() and add_audio() go through write(), which keeps each track's times
 * rising and leaves the interleaving to libavformat. finish(), which the destructor also runs,
 * writes the trailer and drops the muxer's state.
 */
#include "recording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <vector>

namespace camd::recsim {

namespace {

constexpr AVRational kMillis{1, 1000};

struct PacketFree {
  void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

PacketPtr packet_of(std::span<const uint8_t> data) {
  PacketPtr p(av_packet_alloc());
  // The packet gets a buffer of its own, so the caller's bytes need not outlive the call even when
  // the muxer holds the packet back for interleaving.
  if (!p || av_new_packet(p.get(), static_cast<int>(data.size())) < 0) return nullptr;
  if (!data.empty()) std::memcpy(p->data, data.data(), data.size());
  return p;
}

std::string av_text(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// The parameter sets of a key frame, in Annex B form, as libavcodec's
// extract_extradata filter finds them.
std::optional<std::vector<uint8_t>> parameter_sets(AVCodecID codec, std::span<const uint8_t> frame) {
  const AVBitStreamFilter *filter = av_bsf_get_by_name("extract_extradata");
  AVBSFContext *bsf = nullptr;
  if (filter == nullptr || av_bsf_alloc(filter, &bsf) < 0) return std::nullopt;
  std::optional<std::vector<uint8_t>> sets;
  // The codec must be set before av_bsf_init(), which picks the parsing by it.
  bsf->par_in->codec_id = codec;
  PacketPtr in = packet_of(frame);
  PacketPtr out(av_packet_alloc());
  if (in && out && av_bsf_init(bsf) >= 0 && av_bsf_send_packet(bsf, in.get()) >= 0 &&
      av_bsf_receive_packet(bsf, out.get()) >= 0) {
    size_t size = 0;
    const uint8_t *data = av_packet_get_side_data(out.get(), AV_PKT_DATA_NEW_EXTRADATA, &size);
    // The side data belongs to the output packet and goes with it, so the bytes are copied out
    // here.
    if (data != nullptr && size > 0) sets.emplace(data, data + size);
  }
  av_bsf_free(&bsf);
  return sets;
}

}  // namespace

struct Recording::Av {
  AVFormatContext *ctx = nullptr;
  bool header = false;
  bool done = false;
  int audio = -1;  // stream index of the audio track
  ~Av() {
    if (ctx == nullptr) return;
    // The file is closed before the context that holds its handle is freed. No trailer is written
    // here; that is finish()'s work.
    if (ctx->pb != nullptr) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
  }
};

Recording::Recording(std::string path) : path_(std::move(path)) {}

Recording::~Recording() { finish(); }

bool Recording::started() const { return av_ && av_->header && !av_->done; }

bool Recording::fail(const std::string &what, int err) {
  // Only a negative code adds libav's own text; 0 marks a failure found by this class, such as a
  // missing picture size.
  error_ = what + (err < 0 ? ": " + av_text(err) : "");
  av_.reset();
  return false;
}

bool Recording::start(const VideoTrack &video, const std::optional<AudioTrack> &audio,
                      std::span<const uint8_t> key_frame) {
  if (av_) return fail("started twice", 0);
  AVCodecID vcodec = video.codec == kPayloadH265 ? AV_CODEC_ID_HEVC
                     : video.codec == kPayloadH264 ? AV_CODEC_ID_H264
                                                   : AV_CODEC_ID_NONE;
  if (vcodec == AV_CODEC_ID_NONE) return fail("no video codec for payload type " + std::to_string(video.codec), 0);
  if (video.width <= 0 || video.height <= 0) return fail("no picture size", 0);
  AVCodecID acodec = AV_CODEC_ID_NONE;
  if (audio) {
    acodec = audio->codec == kAudioG711U ? AV_CODEC_ID_PCM_MULAW
             : audio->codec == kAudioG711A ? AV_CODEC_ID_PCM_ALAW
                                           : AV_CODEC_ID_NONE;
    if (acodec == AV_CODEC_ID_NONE) return fail("no audio codec for type " + std::to_string(audio->codec), 0);
    if (audio->sample_rate <= 0) return fail("no sample rate", 0);
  }
  // Looked for before anything is opened, so a frame without parameter sets leaves no file behind
  // and start() can be tried again with a later key frame.
  auto sets = parameter_sets(vcodec, key_frame);
  if (!sets) return fail("the key frame holds no parameter sets", 0);

  av_ = std::make_unique<Av>();
  int rc = avformat_alloc_output_context2(&av_->ctx, nullptr, "matroska", path_.c_str());
  if (rc < 0 || av_->ctx == nullptr) return fail("no Matroska muxer", rc);
  AVStream *vs = avformat_new_stream(av_->ctx, nullptr);
  if (vs == nullptr) return fail("no video stream", 0);
  vs->time_base = kMillis;
  AVCodecParameters *vp = vs->codecpar;
  vp->codec_type = AVMEDIA_TYPE_VIDEO;
  vp->codec_id = vcodec;
  vp->width = video.width;
  vp->height = video.height;
  // The context frees this buffer with libav's allocator, so it must come from there; the zeroed
  // padding is for bitstream readers that read past the end.
  vp->extradata = static_cast<uint8_t *>(av_mallocz(sets->size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (vp->extradata == nullptr) return fail("out of memory", 0);
  std::memcpy(vp->extradata, sets->data(), sets->size());
  vp->extradata_size = static_cast<int>(sets->size());
  if (video.fps > 0) {
    vs->avg_frame_rate = AVRational{video.fps, 1};
    vs->r_frame_rate = vs->avg_frame_rate;
    // Whole milliseconds, so 30 frames a second give 33. It serves only as the packets' duration;
    // their times come from the caller, so the rounding does not add up.
    frame_ms_ = 1000 / video.fps;
  }
  if (audio) {
    AVStream *as = avformat_new_stream(av_->ctx, nullptr);
    if (as == nullptr) return fail("no audio stream", 0);
    as->time_base = kMillis;
    AVCodecParameters *ap = as->codecpar;
    ap->codec_type = AVMEDIA_TYPE_AUDIO;
    ap->codec_id = acodec;
    ap->sample_rate = audio->sample_rate;
    av_channel_layout_default(&ap->ch_layout, 1);
    ap->bits_per_coded_sample = 8;
    // One channel of 8-bit samples makes a block of one byte, which is why add_audio() can count
    // bytes as samples.
    ap->block_align = 1;
    av_->audio = as->index;
    audio_rate_ = audio->sample_rate;
  }
  rc = avio_open(&av_->ctx->pb, path_.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) return fail("cannot open " + path_, rc);
  rc = avformat_write_header(av_->ctx, nullptr);
  if (rc < 0) return fail("cannot write the file's head", rc);
  av_->header = true;
  return true;
}

bool Recording::write(int stream, std::span<const uint8_t> data, int64_t ms, int64_t duration, bool key) {
  if (!started() || stream < 0 || ms < 0) return false;
  int slot = stream == av_->audio ? 1 : 0;
  // The marks start at -1, so a first frame at 0 passes. Each track has its own mark: audio at 40
  // may follow video at 50.
  if (ms <= last_ms_[slot]) return false;
  PacketPtr p = packet_of(data);
  if (!p) return false;
  // Decoding and presentation times are the same, so frames must come in the order they are shown.
  p->pts = p->dts = ms;
  p->duration = duration;
  p->stream_index = stream;
  if (key) p->flags |= AV_PKT_FLAG_KEY;
  p->time_base = kMillis;
  // The muxer takes over the packet's data even when it fails; what PacketPtr frees afterwards is
  // an empty packet.
  int rc = av_interleaved_write_frame(av_->ctx, p.get());
  if (rc < 0) {
    error_ = "write: " + av_text(rc);
    return false;
  }
  // Moved on only after a successful write, so a frame that failed does not block another with the
  // same time.
  last_ms_[slot] = ms;
  return true;
}

bool Recording::add_video(std::span<const uint8_t> frame, int64_t ms, bool key) {
  if (!write(0, frame, ms, frame_ms_, key)) return false;
  ++video_frames_;
  return true;
}

bool Recording::add_audio(std::span<const uint8_t> frame, int64_t ms) {
  if (!av_ || av_->audio < 0 || audio_rate_ <= 0) return false;
  // One byte is one sample: 320 bytes at 8000 samples a second last 40 ms.
  int64_t duration = static_cast<int64_t>(frame.size()) * 1000 / audio_rate_;
  if (!write(av_->audio, frame, ms, duration, true)) return false;
  ++audio_frames_;
  return true;
}

void Recording::finish() {
  // Makes a second call, or the destructor after an explicit finish(), do nothing.
  if (!started()) return;
  av_write_trailer(av_->ctx);
  av_->done = true;
  av_.reset();
}

}  // namespace camd::recsim
