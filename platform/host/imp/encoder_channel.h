#pragma once
// One encoder channel: its attributes, the worker thread that encodes the
// pictures handed to it while it receives, and its stream buffer.
#include <imp/imp_encoder.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codec.h"
#include "frame.h"
#include "frame_rate.h"
#include "stream_buffer.h"

namespace imp_host {

class EncoderChannel {
 public:
  EncoderChannel(int chn, const IMPEncoderChnAttr &attr, int max_streams, uint32_t buffer_size);
  ~EncoderChannel();
  EncoderChannel(const EncoderChannel &) = delete;
  EncoderChannel &operator=(const EncoderChannel &) = delete;

  IMPEncoderChnAttr attr() const;
  bool is_jpeg() const { return jpeg_; }

  int start();
  int stop();
  bool receiving() const { return receiving_; }
  // Hands a picture to the channel; ignored unless it receives. When the
  // channel's frame rate is below the rate of the picture's flow, it keeps m
  // of every n pictures, evenly spread. A kept picture waits in a short input
  // queue while the stream buffer has no room; beyond that queue the oldest
  // one is lost.
  void push(const FramePtr &frame);
  // A picture of a flow at `rate`, captured at `timestamp_us`, that the
  // sensor never made (it fell behind): when the channel would have kept it,
  // it counts as lost.
  void missed(FrameRate rate, int64_t timestamp_us);
  // Capture times of the pictures kept but lost for lack of room or never
  // made by the sensor (the last few thousand).
  std::vector<int64_t> lost() const;

  int poll(uint32_t timeout_ms);
  int get(IMPEncoderStream *stream);
  int release(const IMPEncoderStream *stream);
  void query(IMPEncoderChnStat *stat) const;
  void set_max_streams(int n);

  void request_idr();
  int set_gop(const IMPEncoderGopAttr &gop);
  int set_bitrate(int target, int max);
  int set_frame_rate(const IMPEncoderFrmRate &rate);

  // Closes the channel: stops it and wakes every caller waiting in poll.
  void close();

 private:
  void run();
  void encode_one(const FramePtr &frame);
  // True when the stream buffer can take one more picture (call with mu_).
  bool room() const;
  void lose(int64_t timestamp_us);  // call with mu_

  const int chn_;
  const bool jpeg_;
  mutable std::mutex mu_;
  std::condition_variable in_cv_, out_cv_;
  IMPEncoderChnAttr attr_;
  bool restart_codec_ = true;
  bool force_idr_ = true;
  std::deque<FramePtr> input_;
  std::atomic<bool> receiving_{false};
  bool stop_ = false;
  bool closed_ = false;
  RateThinner thin_;
  std::deque<int64_t> lost_;
  uint32_t seq_ = 0;
  StreamBuffer out_;
  std::thread thread_;
  std::unique_ptr<Codec> codec_;  // worker thread only
  bool codec_failed_ = false;     // worker thread only
  EncodedPicture encoded_;        // worker thread only: its buffers are reused
};

}  // namespace imp_host
