// The pool behind make_frame: free picture buffers by size.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "frame.h"

namespace imp_host {
namespace {

// Free pictures kept per size: enough for every holder of a flow (input
// queues, OSD copies, frame-source queues) to hand its pictures back without
// one being freed and made again.
constexpr size_t kKeepPerSize = 16;
// Sizes kept at once: the channels' sizes change only with their settings.
constexpr size_t kSizes = 8;

class FramePool {
 public:
  std::unique_ptr<Frame> take(size_t bytes) {
    std::lock_guard lock(mu_);
    auto it = free_.find(bytes);
    if (it == free_.end() || it->second.empty()) return nullptr;
    std::unique_ptr<Frame> f = std::move(it->second.back());
    it->second.pop_back();
    return f;
  }

  void give(std::unique_ptr<Frame> f) {
    const size_t bytes = f->data.size();
    std::lock_guard lock(mu_);
    auto it = free_.find(bytes);
    if (it == free_.end()) {
      // A new size: sizes that no flow uses any more make room.
      for (auto e = free_.begin(); free_.size() >= kSizes && e != free_.end();)
        e = e->second.empty() ? free_.erase(e) : std::next(e);
      if (free_.size() >= kSizes) free_.erase(free_.begin());
      it = free_.emplace(bytes, std::vector<std::unique_ptr<Frame>>{}).first;
    }
    if (it->second.size() < kKeepPerSize) it->second.push_back(std::move(f));
  }

 private:
  std::mutex mu_;
  std::map<size_t, std::vector<std::unique_ptr<Frame>>> free_;
};

// Never destroyed: pictures may be dropped by threads still running while the
// program ends.
FramePool &pool() {
  static FramePool *const p = new FramePool;
  return *p;
}

}  // namespace

std::shared_ptr<Frame> make_frame(int w, int h) {
  std::unique_ptr<Frame> f = pool().take(Frame::nv12_size(w, h));
  if (!f) f = std::make_unique<Frame>(w, h);
  f->width = w;
  f->height = h;
  f->timestamp_us = 0;
  f->monotonic_us = 0;
  f->number = 0;
  f->rate = {};
  return std::shared_ptr<Frame>(f.release(), [](Frame *p) { pool().give(std::unique_ptr<Frame>(p)); });
}

std::shared_ptr<Frame> copy_frame(const Frame &src) {
  std::shared_ptr<Frame> f = make_frame(src.width, src.height);
  f->timestamp_us = src.timestamp_us;
  f->monotonic_us = src.monotonic_us;
  f->number = src.number;
  f->rate = src.rate;
  std::memcpy(f->data.data(), src.data.data(), src.data.size());
  return f;
}

}  // namespace imp_host
