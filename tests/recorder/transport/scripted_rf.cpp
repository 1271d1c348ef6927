/*
 * Stands in for the RF library by installing a table of plain functions that forward to the one
 * live object through g_rf. A send picks its result, applies the loss rule, extends the channel's
 * history and is then recorded; a receive waits on the condition variable for push or close. One
 * mutex guards the scripts, histories and queues, since senders, the receive task and the test may
 * run on different threads. Only one object may exist at a time, and no call through the table may
 * outlast it.
 */
#include "scripted_rf.h"

namespace camd::test {
namespace {
ScriptedRf *g_rf = nullptr;
}

ScriptedRf::ScriptedRf() : io_{{send_msg, send_audio, send_video}, recv} {
  g_rf = this;
  rf_chunk_io_set(&io_);
}

ScriptedRf::~ScriptedRf() {
  // The table is withdrawn before the pointer is cleared, so a new call cannot come in through it
  // and find g_rf null.
  rf_chunk_io_set(nullptr);
  g_rf = nullptr;
}

void ScriptedRf::script(int kind, std::vector<int> results) {
  std::lock_guard l(mu_);
  script_[kind].insert(script_[kind].end(), results.begin(), results.end());
}

void ScriptedRf::set_default_result(int kind, int result) {
  std::lock_guard l(mu_);
  default_result_[kind] = result;
}

// The rule later runs inside send with the mutex held, so it must not call back into this object.
void ScriptedRf::set_loss(std::function<bool(int, const rf_chunk_head_t &)> lose) {
  std::lock_guard l(mu_);
  lose_ = std::move(lose);
}

std::vector<SentChunk> ScriptedRf::sent() const {
  std::lock_guard l(mu_);
  return sent_;
}

std::vector<SentChunk> ScriptedRf::sent(int kind) const {
  std::vector<SentChunk> out;
  // Filters the copy made by the other overload, which does the locking; taking the mutex here as
  // well would deadlock.
  for (auto &c : sent())
    if (c.kind == kind) out.push_back(c);
  return out;
}

void ScriptedRf::push(SmsgIn m) {
  std::lock_guard l(mu_);
  inbox_.push_back(std::move(m));
  cv_.notify_all();
}

void ScriptedRf::close() {
  std::lock_guard l(mu_);
  closed_ = true;
  cv_.notify_all();
}

int ScriptedRf::send_msg(const void *d, int l, int a, uint32_t r, uint32_t b[2]) {
  return g_rf->send(RF_SEND_KIND_MSG, d, l, a, r, b);
}
int ScriptedRf::send_audio(const void *d, int l, int a, uint32_t r, uint32_t b[2]) {
  return g_rf->send(RF_SEND_KIND_AUDIO, d, l, a, r, b);
}
int ScriptedRf::send_video(const void *d, int l, int a, uint32_t r, uint32_t b[2]) {
  return g_rf->send(RF_SEND_KIND_VIDEO, d, l, a, r, b);
}

int ScriptedRf::send(int kind, const void *d, int l, int need_ack, uint32_t remote, uint32_t bitmap[2]) {
  std::lock_guard lk(mu_);
  const auto *p = static_cast<const uint8_t *>(d);
  SentChunk c{kind, {}, {}, need_ack != 0, remote, 0, false};
  // A buffer shorter than the chunk head is still recorded, with a zeroed head and no data.
  if (l >= RF_CHUNK_HEAD_LEN) {
    c.head = rf_chunk_head_read(p);
    c.data.assign(p + RF_CHUNK_HEAD_LEN, p + l);
  }
  if (!script_[kind].empty()) {
    c.result = script_[kind].front();
    script_[kind].pop_front();
  } else {
    c.result = default_result_[kind];
  }
  if (c.result == kSendOk) c.result = l;
  // A result of 0 is a failure for messages but a success for audio and video.
  const bool success = kind == RF_SEND_KIND_MSG ? c.result > 0 : c.result >= 0;
  c.arrived = success && !(lose_ && lose_(count_[kind], c.head));
  // The library's answer to a chunk that asked for its acknowledgement and got none.
  if (success && need_ack && !c.arrived) c.result = RF_SEND_NOT_ACKED;
  // Counted after the loss rule has run, so the first send is number 0; failed sends take a number
  // too.
  ++count_[kind];
  auto &h = history_[kind];
  h.push_back(c.arrived);
  // The newest entry is at the back of the history, so k = 0 is this very chunk. A history of
  // arrived, lost, arrived gives bits 0 and 2, a first word of 5; chunks 32 to 63 sends back go to
  // the second word.
  if (need_ack && bitmap) {
    bitmap[0] = bitmap[1] = 0;
    for (size_t k = 0; k < 64 && k < h.size(); ++k)
      if (h[h.size() - 1 - k]) bitmap[k / 32] |= 1u << (k % 32);
  }
  sent_.push_back(c);
  return c.result;
}

int ScriptedRf::recv(void *buf, int len, uint32_t, uint32_t *src) {
  ScriptedRf &rf = *g_rf;
  std::unique_lock l(rf.mu_);
  rf.cv_.wait(l, [&] { return rf.closed_ || !rf.inbox_.empty(); });
  // Waking with an empty inbox means closed. Messages queued before the close are still handed out
  // first.
  if (rf.inbox_.empty()) return -1;
  SmsgIn m = std::move(rf.inbox_.front());
  rf.inbox_.pop_front();
  *src = m.src;
  // The copy is cut to the caller's buffer, while the scripted result is returned unchanged.
  size_t n = std::min(m.bytes.size(), static_cast<size_t>(len));
  std::copy_n(m.bytes.begin(), n, static_cast<uint8_t *>(buf));
  return m.result;
}

}  // namespace camd::test
