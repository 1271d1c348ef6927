#pragma once
// The encoded pictures of one encoder channel, waiting to be taken or held by
// the caller until released. Video pictures lie in one circular byte buffer
// (a pack may wrap over its end); JPEG pictures each have a buffer of their own.
#include <imp/imp_encoder.h>

#include <deque>
#include <vector>

#include "codec.h"

namespace imp_host {

class StreamBuffer {
 public:
  StreamBuffer(uint32_t size, bool separate_pictures, bool hevc);

  void set_max_pictures(int n) { max_pictures_ = n; }
  // True when one more picture may be taken in (count only).
  bool has_slot() const { return static_cast<int>(pictures_.size()) < max_pictures_; }
  // Drops the oldest picture not yet taken by the caller. False when none.
  bool drop_oldest_waiting();
  // Places an encoded picture. False when it does not fit.
  bool put(const EncodedPicture &pic, uint32_t seq);

  bool ready() const { return waiting() > 0; }
  size_t waiting() const;
  size_t held_bytes() const;
  size_t count() const { return pictures_.size(); }
  uint32_t next_pack_count() const;

  // Hands out the oldest waiting picture. 0 / -1 when none is waiting.
  int get(IMPEncoderStream *stream);
  // Frees the oldest handed-out picture, which must be `stream`. 0 / -1.
  int release(const IMPEncoderStream *stream);

  uint32_t size() const { return static_cast<uint32_t>(ring_.size()); }

 private:
  struct Picture {
    uint32_t start = 0;  // in the ring
    uint32_t bytes = 0;
    std::vector<uint8_t> own;  // JPEG: the picture's own buffer
    std::vector<IMPEncoderPack> packs;
    uint32_t seq = 0;
    bool idr = false;
    bool taken = false;
  };

  std::vector<uint8_t> ring_;
  bool separate_;
  bool hevc_;
  int max_pictures_ = 3;
  uint32_t write_pos_ = 0;
  uint32_t used_ = 0;
  std::deque<Picture> pictures_;
};

}  // namespace imp_host
