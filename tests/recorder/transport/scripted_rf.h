#pragma once
// A scripted far end for the chunked send and the short-message receive, put
// in place of the RF library's calls (rf_chunk_io_set) for its lifetime.
//
// Every send is recorded. Its result comes from the script of the channel
// (results in turn, then the default); a chunk sent with a result of 0 or more
// (above 0 for messages) reaches the far end unless the loss rule drops it. The
// acknowledgement history the sender gets is that of the channel's earlier
// sends, bit 0 the chunk of the call itself, as the RF library keeps it.
// Receives hand out the queued short messages, then block until more come or
// the far end closes.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "chunk_head.h"
#include "chunk_io.h"

namespace camd::test {

struct SentChunk {
  int kind;
  rf_chunk_head_t head;
  std::vector<uint8_t> data;  // the chunk bytes behind the head
  bool need_ack;
  uint32_t remote;
  int result;
  bool arrived;
};

struct SmsgIn {
  int result;  // a length (the bytes below), or a negative error
  std::vector<uint8_t> bytes;
  uint32_t src;
};

class ScriptedRf {
 public:
  ScriptedRf();
  ~ScriptedRf();
  ScriptedRf(const ScriptedRf &) = delete;
  ScriptedRf &operator=(const ScriptedRf &) = delete;

  // A send result: the bytes handed over (chunk head and chunk) are returned.
  static constexpr int kSendOk = 0x7FFFFFFF;
  // Results of the next sends of the kind, in turn (returned as they are, or
  // kSendOk); then the kind's default (kSendOk unless set).
  void script(int kind, std::vector<int> results);
  void set_default_result(int kind, int result);
  // Whether the far end misses the chunk (send number on the channel from 0,
  // the head): the chunk is not acknowledged, and a send that asked for its
  // acknowledgement returns RF_SEND_NOT_ACKED.
  void set_loss(std::function<bool(int n, const rf_chunk_head_t &)> lose);

  std::vector<SentChunk> sent() const;
  std::vector<SentChunk> sent(int kind) const;

  // Short messages for the receive task.
  void push(SmsgIn m);
  void close();  // receives return -1 at once from now on

 private:
  static int send_msg(const void *d, int l, int a, uint32_t r, uint32_t b[2]);
  static int send_audio(const void *d, int l, int a, uint32_t r, uint32_t b[2]);
  static int send_video(const void *d, int l, int a, uint32_t r, uint32_t b[2]);
  static int recv(void *buf, int len, uint32_t flags, uint32_t *src);
  int send(int kind, const void *d, int l, int need_ack, uint32_t remote, uint32_t bitmap[2]);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<int> script_[RF_SEND_KINDS];
  int default_result_[RF_SEND_KINDS] = {kSendOk, kSendOk, kSendOk};
  std::vector<bool> history_[RF_SEND_KINDS];  // acknowledged, oldest first
  int count_[RF_SEND_KINDS] = {};
  std::function<bool(int, const rf_chunk_head_t &)> lose_;
  std::vector<SentChunk> sent_;
  std::deque<SmsgIn> inbox_;
  bool closed_ = false;
  rf_chunk_io io_;
};

}  // namespace camd::test
