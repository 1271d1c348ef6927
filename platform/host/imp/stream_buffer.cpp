/*
 * Queues the encoded pictures of a channel from put through get to release. Pictures are taken and
 * released oldest first, so the taken ones stay at the front of the queue. In ring mode their
 * bytes follow each other in one buffer, and used_ tells how much of it is still occupied.
 */
#include "stream_buffer.h"

#include <cstring>

namespace imp_host {

StreamBuffer::StreamBuffer(uint32_t size, bool separate_pictures, bool hevc)
    : ring_(separate_pictures ? 0 : size), separate_(separate_pictures), hevc_(hevc) {}

size_t StreamBuffer::waiting() const {
  size_t n = 0;
  for (const Picture &p : pictures_)
    if (!p.taken) ++n;
  return n;
}

size_t StreamBuffer::held_bytes() const { return used_; }

// Describes the same picture that the next get will hand out; 0 means none is waiting.
uint32_t StreamBuffer::next_pack_count() const {
  for (const Picture &p : pictures_)
    if (!p.taken) return static_cast<uint32_t>(p.packs.size());
  return 0;
}

bool StreamBuffer::drop_oldest_waiting() {
  // Only the newest pictures can go without breaking the ring's order, and
  // only separate (JPEG) pictures are ever dropped after encoding.
  for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
    if (!it->taken && separate_) {
      used_ -= it->bytes;
      // Taken pictures may shift inside the deque here, but moving a vector keeps its storage, so
      // addresses already handed out stay valid.
      pictures_.erase(it);
      return true;
    }
  }
  return false;
}

bool StreamBuffer::put(const EncodedPicture &pic, uint32_t seq) {
  const uint32_t n = static_cast<uint32_t>(pic.bytes.size());
  // Refused before any state changes, so a failed put leaves the queue as it was.
  if (!has_slot() || n == 0) return false;
  Picture p;
  p.bytes = n;
  p.seq = seq;
  p.idr = pic.idr;
  if (separate_) {
    p.own = pic.bytes;
  } else {
    // Free space is the ring less all unreleased bytes, taken or waiting. With an empty ring this
    // also returns before the modulo below could divide by zero.
    if (n > ring_.size() - used_) return false;
    p.start = write_pos_;
    // Splits the copy at the ring's end: with size 1000, position 900 and 300 bytes, 100 go to the
    // end and 200 to the start, leaving write_pos_ at 200.
    const uint32_t first = std::min<uint32_t>(n, static_cast<uint32_t>(ring_.size()) - write_pos_);
    std::memcpy(ring_.data() + write_pos_, pic.bytes.data(), first);
    std::memcpy(ring_.data(), pic.bytes.data() + first, n - first);
    write_pos_ = static_cast<uint32_t>((write_pos_ + n) % ring_.size());
  }
  used_ += n;
  for (size_t i = 0; i < pic.units.size(); ++i) {
    const NalUnit &u = pic.units[i];
    IMPEncoderPack pack{};
    // Offsets count from the address that get reports: the picture's own buffer, or the start of
    // the ring. In the example above a unit at 150 gets offset 50.
    pack.offset = separate_ ? static_cast<uint32_t>(u.offset)
                            : static_cast<uint32_t>((p.start + u.offset) % ring_.size());
    pack.length = static_cast<uint32_t>(u.length);
    pack.timestamp = pic.timestamp_us;
    pack.frameEnd = i + 1 == pic.units.size();
    if (hevc_)
      pack.nalType.h265NalType = static_cast<IMPEncoderH265NaluType>(u.type);
    else
      pack.nalType.h264NalType = static_cast<IMPEncoderH264NaluType>(u.type);
    pack.sliceType = pic.idr ? IMP_ENC_SLICE_I : IMP_ENC_SLICE_P;
    p.packs.push_back(pack);
  }
  pictures_.push_back(std::move(p));
  return true;
}

// The stream points into this object's memory without copying, so it may be read only until
// release. In ring mode streamSize is the whole ring, which the reader needs to wrap a pack.
int StreamBuffer::get(IMPEncoderStream *stream) {
  for (Picture &p : pictures_) {
    if (p.taken) continue;
    p.taken = true;
    *stream = IMPEncoderStream{};
    if (separate_) {
      stream->virAddr = reinterpret_cast<uintptr_t>(p.own.data());
      stream->streamSize = p.bytes;
    } else {
      stream->virAddr = reinterpret_cast<uintptr_t>(ring_.data());
      stream->streamSize = static_cast<uint32_t>(ring_.size());
    }
    stream->pack = p.packs.data();
    stream->packCount = static_cast<uint32_t>(p.packs.size());
    stream->isVI = p.idr;
    stream->seq = p.seq;
    return 0;
  }
  return -1;
}

int StreamBuffer::release(const IMPEncoderStream *stream) {
  if (pictures_.empty() || !pictures_.front().taken) return -1;
  Picture &p = pictures_.front();
  // Sequence number and pack address must both match the front picture, so releasing out of order
  // fails and frees nothing.
  if (stream->seq != p.seq || stream->pack != p.packs.data()) return -1;
  used_ -= p.bytes;
  pictures_.pop_front();
  return 0;
}

}  // namespace imp_host
