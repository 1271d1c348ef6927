#pragma once
// A scripted SNTP server for tests: a UDP socket on 127.0.0.1 whose answer to
// each request a test decides (a good reply with a given time, a reply broken
// in a given way, a reply from another port, a late reply, or none).
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace camd::test {

using SntpBytes = std::vector<uint8_t>;

class SntpResponder {
 public:
  // What to do with one request.
  struct Answer {
    Answer() = default;
    explicit Answer(SntpBytes r) : reply(std::move(r)) {}
    SntpBytes reply;  // empty: no answer
    std::chrono::milliseconds delay{0};
    bool from_other_port = false;
    std::function<void()> before_reply;  // runs after the delay, before sending
  };
  using Script = std::function<Answer(const SntpBytes &request)>;

  SntpResponder();
  ~SntpResponder();
  SntpResponder(const SntpResponder &) = delete;
  SntpResponder &operator=(const SntpResponder &) = delete;

  uint16_t port() const { return port_; }
  void script(Script s);
  // Requests received so far, with their arrival times.
  struct Request {
    SntpBytes bytes;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Request> requests() const;

  // A well-formed server reply to request telling the time unix_seconds.
  static SntpBytes reply_at(const SntpBytes &request, int64_t unix_seconds);

 private:
  void run();

  int fd_ = -1;
  int other_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  Script script_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace camd::test
