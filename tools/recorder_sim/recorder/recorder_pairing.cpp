/*
 * Pairs the recorder with a camera: start puts the master into pairing mode with an offer holding
 * its id, and a watcher thread polls for answers until one echoes that id or the time is up.
 * active_ tells the watcher to go on, and tells stop whether pairing mode still has to be ended.
 */
#include "recorder_pairing.h"

#include <cstdio>

#include "le_bytes.h"

namespace camd::recsim {

namespace {

constexpr auto kWatchPeriod = std::chrono::milliseconds(50);
constexpr size_t kIdsLen = 8;

std::string hex_id(uint32_t id) {
  char b[16];
  std::snprintf(b, sizeof(b), "%#x", id);
  return b;
}

}  // namespace

RecorderPairing::RecorderPairing(RfMaster &master, Recorder &recorder, uint32_t master_id)
    : master_(master), recorder_(recorder), master_id_(master_id) {}

RecorderPairing::~RecorderPairing() { stop(); }

std::vector<uint8_t> RecorderPairing::offer(uint32_t master_id) {
  // The master id fills the first four bytes, lowest first, and the rest stay zero: 0x12345678
  // gives 78 56 34 12 00 00 00 00. An answer repeats the id and carries the camera's in the last
  // four.
  std::vector<uint8_t> d(kIdsLen, 0);
  put_le32(d.data(), master_id);
  return d;
}

std::optional<uint32_t> RecorderPairing::camera_from_answer(const std::vector<uint8_t> &answer, uint32_t master_id) {
  if (answer.size() < kIdsLen || get_le32(answer.data()) != master_id) return std::nullopt;
  return get_le32(answer.data() + 4);
}

void RecorderPairing::say(const std::string &line) const {
  if (say_) say_(line);
}

void RecorderPairing::start(std::chrono::milliseconds limit, uint8_t id_group) {
  stop();
  // Answers left from an earlier round are thrown away before the new offer goes out.
  while (master_.take_pairing_data()) {
  }
  master_.start_pairing(id_group, offer(master_id_));
  // Set before the thread starts, as the watcher leaves as soon as it reads false.
  active_ = true;
  say("pairing: offering master id " + hex_id(master_id_) + ", waiting for a camera whose button is held");
  thread_ = std::thread([this, end = std::chrono::steady_clock::now() + limit] { watch(end); });
}

void RecorderPairing::stop() {
  bool was = active_.exchange(false);
  if (thread_.joinable()) thread_.join();
  if (was) master_.stop_pairing();
}

std::optional<uint32_t> RecorderPairing::camera() const {
  std::lock_guard lk(mu_);
  return camera_;
}

void RecorderPairing::watch(std::chrono::steady_clock::time_point end) {
  while (active_.load()) {
    while (auto answer = master_.take_pairing_data()) {
      auto id = camera_from_answer(*answer, master_id_);
      if (!id) {
        say("pairing: an answer that is not for this recorder, ignored");
        continue;
      }
      // Added first, so the camera is a station of the master before the recorder sends to it.
      master_.add_station(*id);
      recorder_.set_camera(*id);
      {
        std::lock_guard lk(mu_);
        camera_ = id;
      }
      master_.stop_pairing();
      active_ = false;
      say("pairing: paired with camera " + hex_id(*id));
      return;
    }
    // Checked after the waiting answers, so one that came just before the limit still counts.
    if (std::chrono::steady_clock::now() >= end) {
      master_.stop_pairing();
      active_ = false;
      say("pairing: no camera answered, pairing mode ends");
      return;
    }
    std::this_thread::sleep_for(kWatchPeriod);
  }
}

}  // namespace camd::recsim
