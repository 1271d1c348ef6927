/*
 * Sends a firmware image to the camera as numbered blocks and repeats the ones it reports missing,
 * until it gives a result or the rounds run out. start checks the options, loads the file and
 * launches run on a thread of its own. Camera messages take the other direction: on_message
 * decodes them into the inbox, where wait_answer picks them up for run. The inbox mutex guards the
 * answers and the stop flag, while mu_ guards the status that callers read. Only start holds both,
 * taking mu_ first.
 */
#include "upgrade_sender.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <random>

#include "commands/camera_upgrade.pb-c.h"
#include "md5.h"
#include "msg_code.h"

namespace camd::recsim {

namespace {

using namespace std::chrono_literals;

std::string md5_to_send(const std::string &right, Md5Mode mode) {
  std::string s = right;
  // Changing one digit is enough for a mismatch and keeps the length and the hex form: a sum
  // starting with 0 now starts with 1, any other with 0.
  if (mode == Md5Mode::kWrong) s[0] = s[0] == '0' ? '1' : '0';
  if (mode == Md5Mode::kUpperCase)
    for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string numbers_text(const std::vector<uint32_t> &v) {
  std::string t;
  for (size_t i = 0; i < v.size(); ++i) {
    // Lists of up to 16 numbers are printed whole. A longer one shows its first twelve and its
    // last: 1 to 20 ends in "11 12 ... 20".
    if (i == 12 && v.size() > 16) {
      t += " ... " + std::to_string(v.back());
      break;
    }
    t += (i ? " " : "") + std::to_string(v[i]);
  }
  return t;
}

}  // namespace

const char *phase_name(UpgradePhase p) {
  switch (p) {
    case UpgradePhase::kIdle: return "idle";
    case UpgradePhase::kRunning: return "running";
    case UpgradePhase::kApplied: return "applied";
    case UpgradePhase::kFailed: return "failed";
    case UpgradePhase::kRefused: return "refused";
    case UpgradePhase::kNoAnswer: return "no answer";
    case UpgradePhase::kStopped: return "stopped";
  }
  return "?";
}

UpgradeSender::UpgradeSender(Recorder &recorder, Say say)
    : recorder_(recorder), say_(std::move(say)), inbox_(std::make_shared<Inbox>()) {
  // The sink captures the shared inbox and not this, so a message that arrives after the sender is
  // destroyed still finds a live inbox.
  recorder_.add_message_sink(
      [in = inbox_](int32_t code, std::span<const uint8_t> body) { on_message(*in, code, body); });
}

UpgradeSender::~UpgradeSender() { stop(); }

void UpgradeSender::on_message(Inbox &in, int32_t code, std::span<const uint8_t> body) {
  Answer a;
  a.code = code;
  if (code == MSG_CODE_CAMERA_UPGRADE_RESP || code == MSG_CODE_UPGRADE_RESULT) {
    auto *m = kelvano__messages__camera_upgrade_resp__unpack(nullptr, body.size(), body.data());
    if (m == nullptr) return;
    // An answer without a result code counts as 0, which run takes as success.
    a.result = m->result != nullptr && m->result->has_code ? int(m->result->code) : 0;
    kelvano__messages__camera_upgrade_resp__free_unpacked(m, nullptr);
  } else if (code == MSG_CODE_UPGRADE_PKT_LOST_INFO) {
    auto *m = kelvano__messages__camera_upgrade_pkt_lost_info__unpack(nullptr, body.size(), body.data());
    if (m == nullptr) return;
    // The numbers are copied out because the array is released with the unpacked message.
    a.lost.assign(m->pkt_array, m->pkt_array + m->n_pkt_array);
    kelvano__messages__camera_upgrade_pkt_lost_info__free_unpacked(m, nullptr);
  } else {
    return;
  }
  std::lock_guard lk(in.mu);
  in.answers.push_back(std::move(a));
  in.cv.notify_all();
}

std::optional<std::string> UpgradeSender::start(const UpgradeOptions &o) {
  if (o.block_size == 0 || o.block_size > kUpgradeBlockMax)
    return "block size must be 1.." + std::to_string(kUpgradeBlockMax);
  if (o.loss < 0 || o.loss >= 1) return std::string("loss must be in 0..1");
  std::ifstream f(o.image, std::ios::binary);
  if (!f) return "cannot read " + o.image;
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (image.empty()) return o.image + " is empty";
  std::lock_guard lk(mu_);
  if (status_.phase == UpgradePhase::kRunning) return std::string("an upgrade is running");
  // A finished thread still has to be joined before thread_ is assigned again. Joining under mu_
  // does not deadlock: the phase leaves kRunning in finish, and run takes no lock after that.
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard in(inbox_->mu);
    // Leftover answers must not pass for replies to the new START, and a stop flag still set from
    // an earlier stop would end the first wait at once.
    inbox_->answers.clear();
    inbox_->stop = false;
  }
  status_ = {};
  status_.phase = UpgradePhase::kRunning;
  // Rounds up so that a short tail gets its own block: 1000 bytes in blocks of 300 make 1299 / 300
  // = 4 blocks, the last of 100 bytes.
  status_.blocks = uint32_t((image.size() + o.block_size - 1) / o.block_size);
  thread_ = std::thread(&UpgradeSender::run, this, o, std::move(image));
  return std::nullopt;
}

void UpgradeSender::stop() {
  {
    std::lock_guard in(inbox_->mu);
    inbox_->stop = true;
    inbox_->cv.notify_all();
  }
  // Joined with no lock held, since run needs both mutexes on its way out.
  if (thread_.joinable()) thread_.join();
}

UpgradeStatus UpgradeSender::status() const {
  std::lock_guard lk(mu_);
  return status_;
}

bool UpgradeSender::wait(std::chrono::milliseconds limit) const {
  std::unique_lock lk(mu_);
  return done_.wait_for(lk, limit, [&] { return status_.phase != UpgradePhase::kRunning; });
}

bool UpgradeSender::stopping() const {
  std::lock_guard in(inbox_->mu);
  return inbox_->stop;
}

// Takes the oldest answer with one of the codes and leaves the others queued. The inbox is
// searched before the first wait, so an answer that came early is found. The deadline is fixed
// once, so other messages do not prolong it. nullopt means timeout or stop; run tells them apart
// with stopping.
std::optional<UpgradeSender::Answer> UpgradeSender::wait_answer(std::initializer_list<int32_t> codes,
                                                                std::chrono::milliseconds limit) {
  std::unique_lock lk(inbox_->mu);
  auto until = std::chrono::steady_clock::now() + limit;
  while (!inbox_->stop) {
    for (auto it = inbox_->answers.begin(); it != inbox_->answers.end(); ++it) {
      if (std::find(codes.begin(), codes.end(), it->code) == codes.end()) continue;
      Answer a = std::move(*it);
      inbox_->answers.erase(it);
      return a;
    }
    if (inbox_->cv.wait_until(lk, until) == std::cv_status::timeout) return std::nullopt;
  }
  return std::nullopt;
}

bool UpgradeSender::send_block(const std::vector<uint8_t> &image, uint32_t size, uint32_t number) {
  // Block numbers start at 1: with 1000 bytes and size 300, block 4 starts at 900 and carries 100
  // bytes.
  size_t off = size_t(number - 1) * size;
  if (off >= image.size()) return false;
  size_t len = std::min<size_t>(size, image.size() - off);
  if (!recorder_.send_upgrade_block(number, std::span<const uint8_t>(image).subspan(off, len))) return false;
  {
    std::lock_guard lk(mu_);
    ++status_.blocks_sent;
  }
  // One at a time: the next block leaves once the camera's chip took this one
  // (or the recorder gave it up), so blocks never overtake each other.
  auto until = std::chrono::steady_clock::now() + 30s;
  while (recorder_.pending_sends() != 0 && !stopping() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(2ms);
  return !stopping();
}

void UpgradeSender::finish(UpgradePhase phase) {
  std::lock_guard lk(mu_);
  status_.phase = phase;
  done_.notify_all();
}

void UpgradeSender::run(UpgradeOptions o, std::vector<uint8_t> image) {
  const uint32_t blocks = uint32_t((image.size() + o.block_size - 1) / o.block_size);
  const std::string md5 = md5_to_send(md5_hex_of(image.data(), image.size()), o.md5);
  {
    std::lock_guard lk(mu_);
    status_.md5 = md5;
  }
  Kelvano__Messages__CameraUpgrade start = KELVANO__MESSAGES__CAMERA_UPGRADE__INIT;
  // protobuf-c packs an optional number only when its has_ flag is set; the strings of END need
  // just a non-null pointer.
  start.has_type = 1;
  start.type = KELVANO__MESSAGES__UPGRADE_TYPE__UPGRADE_SEND_START;
  start.has_packet_len = start.has_file_size = 1;
  start.packet_len = o.block_size;
  start.file_size = uint32_t(image.size());
  say_("upgrade: START " + std::to_string(image.size()) + " bytes in " + std::to_string(blocks) + " blocks of " +
       std::to_string(o.block_size));
  recorder_.send_message(MSG_CODE_CAMERA_UPGRADE, &start.base);
  auto answer = wait_answer({MSG_CODE_CAMERA_UPGRADE_RESP}, o.answer_wait);
  if (!answer) {
    say_("upgrade: no answer to START");
    return finish(stopping() ? UpgradePhase::kStopped : UpgradePhase::kNoAnswer);
  }
  say_("upgrade: START answered with result " + std::to_string(answer->result));
  if (answer->result != 0) return finish(UpgradePhase::kRefused);

  // The first pass; a block left out is one the camera finds missing when a
  // later one arrives, so the last block always goes.
  std::mt19937 draw(o.seed);
  std::uniform_real_distribution<double> unit(0, 1);
  uint64_t left_out = 0;
  for (uint32_t n = 1; n <= blocks; ++n) {
    // The skip test comes first, so a skipped block uses up no random draw. The same seed, loss
    // and skip list therefore leave out the same blocks.
    bool leave = n < blocks && (o.skip.count(n) != 0 || (o.loss > 0 && unit(draw) < o.loss));
    if (leave) {
      ++left_out;
      continue;
    }
    if (!send_block(image, o.block_size, n)) return finish(UpgradePhase::kStopped);
  }
  {
    std::lock_guard lk(mu_);
    status_.blocks_left_out = left_out;
  }
  say_("upgrade: " + std::to_string(blocks - left_out) + " blocks sent, " + std::to_string(left_out) + " left out");

  Kelvano__Messages__CameraUpgrade end = KELVANO__MESSAGES__CAMERA_UPGRADE__INIT;
  end.has_type = 1;
  end.type = KELVANO__MESSAGES__UPGRADE_TYPE__UPGRADE_SEND_END;
  // Both strings live as long as run does, so the pointers stay valid for each END of the loop.
  end.md5 = const_cast<char *>(md5.c_str());
  end.version = const_cast<char *>(o.version.c_str());
  for (int round = 0;; ++round) {
    say_("upgrade: END md5 " + md5);
    recorder_.send_message(MSG_CODE_CAMERA_UPGRADE, &end.base);
    answer = wait_answer({MSG_CODE_UPGRADE_PKT_LOST_INFO, MSG_CODE_UPGRADE_RESULT}, o.answer_wait);
    if (!answer) {
      say_("upgrade: no answer to END");
      return finish(stopping() ? UpgradePhase::kStopped : UpgradePhase::kNoAnswer);
    }
    if (answer->code == MSG_CODE_UPGRADE_RESULT) {
      say_("upgrade: result " + std::to_string(answer->result) +
           (answer->result == 0 ? " (applied; the camera restarts)" : " (failed; the camera reboots)"));
      {
        std::lock_guard lk(mu_);
        status_.result = answer->result;
      }
      return finish(answer->result == 0 ? UpgradePhase::kApplied : UpgradePhase::kFailed);
    }
    std::vector<uint32_t> lost = answer->lost;
    say_("upgrade: camera misses " + std::to_string(lost.size()) + " blocks: " + numbers_text(lost));
    {
      std::lock_guard lk(mu_);
      ++status_.lost_lists;
      status_.last_lost_list = lost;
    }
    // With rounds = 2, two lists are answered with blocks and the third ends the run; with 0 the
    // first one does.
    if (round >= o.rounds) {
      say_("upgrade: gave up after " + std::to_string(round) + " lost lists");
      return finish(UpgradePhase::kFailed);
    }
    // The camera takes them in increasing order of their numbers only.
    std::sort(lost.begin(), lost.end());
    for (uint32_t n : lost) {
      // Number 0 would wrap in send_block's number - 1, and one past the end would make it return
      // false and end the run as stopped.
      if (n == 0 || n > blocks) continue;
      if (!send_block(image, o.block_size, n)) return finish(UpgradePhase::kStopped);
      // Locked only after send_block, which takes mu_ itself. A repeated block counts in both
      // blocks_sent and blocks_resent.
      std::lock_guard lk(mu_);
      ++status_.blocks_resent;
    }
  }
}

}  // namespace camd::recsim
