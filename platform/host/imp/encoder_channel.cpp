#include "encoder_channel.h"

#include <imp/imp_log.h>

#include <pthread.h>

#include <chrono>
#include <cstdio>

#include "capture_log.h"

namespace imp_host {
namespace {

// Pictures waiting for the encoder (or for room in the stream buffer).
constexpr size_t kInputDepth = 2;
// Capture times of lost pictures kept for the tests.
constexpr size_t kLostKept = 4096;

bool is_jpeg_attr(const IMPEncoderChnAttr &a) {
  return static_cast<uint32_t>(a.encAttr.eProfile) >> 24 == IMP_ENC_TYPE_JPEG;
}
bool is_hevc_attr(const IMPEncoderChnAttr &a) {
  return static_cast<uint32_t>(a.encAttr.eProfile) >> 24 == IMP_ENC_TYPE_HEVC;
}

}  // namespace

EncoderChannel::EncoderChannel(int chn, const IMPEncoderChnAttr &attr, int max_streams, uint32_t buffer_size)
    : chn_(chn), jpeg_(is_jpeg_attr(attr)), attr_(attr), out_(buffer_size, jpeg_, is_hevc_attr(attr)) {
  out_.set_max_pictures(max_streams);
}

EncoderChannel::~EncoderChannel() { close(); }

IMPEncoderChnAttr EncoderChannel::attr() const {
  std::lock_guard lock(mu_);
  return attr_;
}

int EncoderChannel::start() {
  std::lock_guard lock(mu_);
  if (closed_) return -1;
  if (thread_.joinable()) return 0;
  stop_ = false;
  thin_.restart();
  thread_ = std::thread([this] {
    // Named for the per-thread figures of the benchmarks; the codec's own
    // threads, started from here, take the name too.
    char name[16];
    std::snprintf(name, sizeof name, "imp_enc%d", chn_);
    pthread_setname_np(pthread_self(), name);
    run();
  });
  receiving_ = true;
  return 0;
}

int EncoderChannel::stop() {
  std::thread worker;
  {
    std::lock_guard lock(mu_);
    receiving_ = false;
    stop_ = true;
    input_.clear();
    worker = std::move(thread_);
  }
  in_cv_.notify_all();
  if (worker.joinable()) worker.join();
  return 0;
}

void EncoderChannel::close() {
  stop();
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  out_cv_.notify_all();
}

void EncoderChannel::push(const FramePtr &frame) {
  {
    std::lock_guard lock(mu_);
    if (!receiving_ || stop_) return;
    const IMPEncoderFrmRate &r = attr_.rcAttr.outFrmRate;
    if (!thin_.keep(frame->rate, {r.frmRateNum, r.frmRateDen})) return;
    if (input_.size() >= kInputDepth) {
      lose(input_.front()->timestamp_us);
      input_.pop_front();
    }
    input_.push_back(frame);
  }
  in_cv_.notify_one();
}

void EncoderChannel::missed(FrameRate rate, int64_t timestamp_us) {
  std::lock_guard lock(mu_);
  if (!receiving_ || stop_) return;
  const IMPEncoderFrmRate &r = attr_.rcAttr.outFrmRate;
  if (thin_.keep(rate, {r.frmRateNum, r.frmRateDen})) lose(timestamp_us);
}

std::vector<int64_t> EncoderChannel::lost() const {
  std::lock_guard lock(mu_);
  return {lost_.begin(), lost_.end()};
}

void EncoderChannel::lose(int64_t timestamp_us) {
  if (lost_.size() >= kLostKept) lost_.pop_front();
  lost_.push_back(timestamp_us);
}

bool EncoderChannel::room() const { return out_.has_slot() || (jpeg_ && out_.waiting() > 0); }

void EncoderChannel::run() {
  for (;;) {
    FramePtr frame;
    {
      std::unique_lock lock(mu_);
      // A picture waits for room in the stream buffer, as in the encoder's
      // own frame buffers, rather than being thrown away at once.
      in_cv_.wait(lock, [this] { return stop_ || (!input_.empty() && room()); });
      if (stop_) return;
      frame = std::move(input_.front());
      input_.pop_front();
    }
    encode_one(frame);
  }
}

void EncoderChannel::encode_one(const FramePtr &frame) {
  CodecSettings settings;
  bool idr;
  {
    std::lock_guard lock(mu_);
    if (!out_.has_slot() && !(jpeg_ && out_.drop_oldest_waiting())) {
      // No room (the stream count was lowered meanwhile): the picture is not
      // encoded at all, the stream stays whole.
      lose(frame->timestamp_us);
      return;
    }
    settings = codec_settings(attr_);
    if (restart_codec_) {
      codec_.reset();
      codec_failed_ = false;
      restart_codec_ = false;
      force_idr_ = true;
    }
    idr = force_idr_;
  }
  if (!codec_ && !codec_failed_) {
    codec_ = make_codec(settings);
    if (!codec_) {
      codec_failed_ = true;
      IMP_LOG_ERR("Encoder", "channel %d: the %dx%d codec cannot be opened\n", chn_, settings.width, settings.height);
    }
  }
  if (!codec_) return;
  EncodedPicture &pic = encoded_;
  bool ok;
  if (frame->width == settings.width && frame->height == settings.height) {
    ok = codec_->encode(*frame, idr, pic);
  } else {
    std::shared_ptr<Frame> scaled = make_frame(settings.width, settings.height);
    scale_nv12(*frame, scaled->data.data(), settings.width, settings.height);
    ok = codec_->encode(*scaled, idr, pic);
  }
  if (!ok) return;  // not lost: a codec may give it back with a later picture
  {
    std::lock_guard lock(mu_);
    if (idr && pic.idr) force_idr_ = false;
    if (out_.put(pic, seq_)) {
      // A codec may hand a picture back a call later: its own capture time
      // tells which it is.
      capture_log(chn_, seq_, frame->monotonic_us - (frame->timestamp_us - pic.timestamp_us));
      ++seq_;
    } else {
      lose(frame->timestamp_us);
      // Encoded but dropped: the next picture must not refer to it.
      if (!jpeg_) force_idr_ = true;
    }
  }
  out_cv_.notify_all();
}

int EncoderChannel::poll(uint32_t timeout_ms) {
  std::unique_lock lock(mu_);
  bool ok = out_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return closed_ || out_.ready(); });
  return ok && !closed_ ? 0 : -1;
}

int EncoderChannel::get(IMPEncoderStream *stream) {
  std::lock_guard lock(mu_);
  return out_.get(stream);
}

int EncoderChannel::release(const IMPEncoderStream *stream) {
  int ret;
  bool wake;
  {
    std::lock_guard lock(mu_);
    ret = out_.release(stream);
    // The worker waits for room only while a picture waits for it.
    wake = !input_.empty() && room();
  }
  if (wake) in_cv_.notify_all();
  return ret;
}

void EncoderChannel::query(IMPEncoderChnStat *stat) const {
  std::lock_guard lock(mu_);
  stat->leftPics = static_cast<uint32_t>(input_.size());
  stat->leftStreamBytes = static_cast<uint32_t>(out_.held_bytes());
  stat->leftStreamFrames = static_cast<uint32_t>(out_.count());
  stat->curPacks = out_.next_pack_count();
  stat->work_done = input_.empty() ? 1 : 0;
}

void EncoderChannel::set_max_streams(int n) {
  {
    std::lock_guard lock(mu_);
    out_.set_max_pictures(n);
  }
  in_cv_.notify_all();
}

void EncoderChannel::request_idr() {
  std::lock_guard lock(mu_);
  force_idr_ = true;
}

int EncoderChannel::set_gop(const IMPEncoderGopAttr &gop) {
  std::lock_guard lock(mu_);
  if (!jpeg_ && gop.uGopLength == 0) return -1;
  if (gop.uGopLength != attr_.gopAttr.uGopLength) restart_codec_ = true;
  attr_.gopAttr = gop;
  return 0;
}

int EncoderChannel::set_bitrate(int target, int max) {
  std::lock_guard lock(mu_);
  if (target <= 0 || max < 0) return -1;
  IMPEncoderAttrRcMode &rc = attr_.rcAttr.attrRcMode;
  switch (rc.rcMode) {
    case IMP_ENC_RC_MODE_CBR:
      rc.attrCbr.uTargetBitRate = static_cast<uint32_t>(target);
      break;
    case IMP_ENC_RC_MODE_VBR:
      rc.attrVbr.uTargetBitRate = static_cast<uint32_t>(target);
      rc.attrVbr.uMaxBitRate = static_cast<uint32_t>(max);
      break;
    case IMP_ENC_RC_MODE_CAPPED_VBR:
    case IMP_ENC_RC_MODE_CAPPED_QUALITY:
      rc.attrCappedVbr.uTargetBitRate = static_cast<uint32_t>(target);
      rc.attrCappedVbr.uMaxBitRate = static_cast<uint32_t>(max);
      break;
    default:
      return -1;  // fixed QP has no bit rate
  }
  restart_codec_ = true;
  return 0;
}

int EncoderChannel::set_frame_rate(const IMPEncoderFrmRate &rate) {
  std::lock_guard lock(mu_);
  if (rate.frmRateNum == 0 || rate.frmRateDen == 0) return -1;
  attr_.rcAttr.outFrmRate = rate;
  thin_.restart();
  restart_codec_ = true;
  return 0;
}

}  // namespace imp_host
