#pragma once
// The recorder's side of pairing with a camera whose button is held: the
// master offers {its own id, 0} as pairing data; the camera answers with
// {that id, its own id}. The camera's id then becomes a station of the master
// and the camera the recorder talks to, and the master leaves the pairing
// channel: the camera, back on the link with the recorder as its remote, logs
// in. A thread of its own watches for the answer.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "recorder.h"
#include "rf_master.h"

namespace camd::recsim {

class RecorderPairing {
 public:
  using Say = std::function<void(const std::string &)>;

  // master_id: the master's own RF id, offered to the camera.
  RecorderPairing(RfMaster &master, Recorder &recorder, uint32_t master_id);
  ~RecorderPairing();
  RecorderPairing(const RecorderPairing &) = delete;
  RecorderPairing &operator=(const RecorderPairing &) = delete;

  void set_say(Say say) { say_ = std::move(say); }
  // Pairing mode for at most limit (a running pairing starts over).
  void start(std::chrono::milliseconds limit = std::chrono::seconds(60), uint8_t id_group = 0);
  // Leaves pairing mode without a camera.
  void stop();
  // The camera learned by the last pairing (nullopt: none yet).
  std::optional<uint32_t> camera() const;
  bool active() const { return active_.load(); }

  // The pairing data the master offers, and the camera's id read from its
  // answer (nullopt when the answer is short or names another master).
  static std::vector<uint8_t> offer(uint32_t master_id);
  static std::optional<uint32_t> camera_from_answer(const std::vector<uint8_t> &answer, uint32_t master_id);

 private:
  void watch(std::chrono::steady_clock::time_point end);
  void say(const std::string &line) const;

  RfMaster &master_;
  Recorder &recorder_;
  uint32_t master_id_;
  Say say_;
  mutable std::mutex mu_;
  std::optional<uint32_t> camera_;
  std::atomic<bool> active_{false};
  std::thread thread_;
};

}  // namespace camd::recsim
