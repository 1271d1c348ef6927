#pragma once
// The recorder's side of a firmware upgrade over the link. START announces
// the image (size and block length) and waits for the camera's answer; the
// blocks go out one at a time, each once the camera's chip has taken the one
// before, so they arrive in order; END carries the image's MD5. The camera
// answers END with the numbers of the blocks it misses, which are sent again
// before a new END, or with the result (0 applied, 1 failed). Every answer
// and report is said as it arrives.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "recorder.h"

namespace camd::recsim {

enum class Md5Mode { kRight, kWrong, kUpperCase };

struct UpgradeOptions {
  std::string image;              // the file sent
  uint32_t block_size = 1000;     // 1 .. kUpgradeBlockMax
  double loss = 0;                // share of blocks left out of the first pass
  std::set<uint32_t> skip;        // blocks left out of the first pass
  uint32_t seed = 1;              // of the loss draws
  Md5Mode md5 = Md5Mode::kRight;  // kWrong: one digit changed
  std::string version = "sim";
  int rounds = 10;                               // lost lists answered before giving up
  std::chrono::milliseconds answer_wait{15000};  // for each answer of the camera
};

// The largest block that fits one short message with its packet head.
inline constexpr uint32_t kUpgradeBlockMax = 1006;

enum class UpgradePhase { kIdle, kRunning, kApplied, kFailed, kRefused, kNoAnswer, kStopped };

struct UpgradeStatus {
  UpgradePhase phase = UpgradePhase::kIdle;
  uint32_t blocks = 0;           // of the image
  uint64_t blocks_sent = 0;      // first pass and resends
  uint64_t blocks_left_out = 0;  // of the first pass
  uint64_t blocks_resent = 0;
  int lost_lists = 0;
  std::vector<uint32_t> last_lost_list;
  int result = -1;  // the camera's result report
  std::string md5;  // sent with END
};

const char *phase_name(UpgradePhase p);

class UpgradeSender {
 public:
  using Say = std::function<void(const std::string &)>;

  // Adds itself as a message sink of the recorder.
  UpgradeSender(Recorder &recorder, Say say);
  ~UpgradeSender();
  UpgradeSender(const UpgradeSender &) = delete;
  UpgradeSender &operator=(const UpgradeSender &) = delete;

  // Starts a transfer on a thread of its own. An error text when one runs or
  // the image cannot be read or the options are wrong.
  std::optional<std::string> start(const UpgradeOptions &o);
  // Ends a running transfer where it is.
  void stop();
  UpgradeStatus status() const;
  // Waits until no transfer runs; false when it still runs after limit.
  bool wait(std::chrono::milliseconds limit) const;

 private:
  struct Answer {
    int32_t code = 0;
    int result = -1;
    std::vector<uint32_t> lost;
  };
  // Filled on the recorder's thread; shared with the recorder's sink, which
  // may outlive the sender.
  struct Inbox {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Answer> answers;
    bool stop = false;
  };

  static void on_message(Inbox &in, int32_t code, std::span<const uint8_t> body);
  void run(UpgradeOptions o, std::vector<uint8_t> image);
  std::optional<Answer> wait_answer(std::initializer_list<int32_t> codes, std::chrono::milliseconds limit);
  bool send_block(const std::vector<uint8_t> &image, uint32_t size, uint32_t number);
  void finish(UpgradePhase phase);
  bool stopping() const;

  Recorder &recorder_;
  Say say_;
  std::shared_ptr<Inbox> inbox_;
  mutable std::mutex mu_;  // status_
  mutable std::condition_variable done_;
  UpgradeStatus status_;
  std::thread thread_;
};

// The words of the console's "upgrade" command after the file name
// ("block=N", "loss=P", "skip=N,N,...", "md5=right|wrong|upper", "version=V",
// "seed=N") into o. An error text when one is wrong.
std::optional<std::string> parse_upgrade_words(const std::vector<std::string> &words, UpgradeOptions *o);

}  // namespace camd::recsim
