// The upgrade transfer: the staging file and the image buffer, the blocks as
// they arrive, the missing ones, and the end of the transfer.
//
// START and END run on the receive thread "nvr_recv", blocks on the
// transport's message receive task: one mutex keeps the state whole between
// them. The in-progress flag is also read on its own by the transport.
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_cmd.h"
#include "app_param.h"
#include "device_root.h"
#include "main_system.h"
#include "md5.h"
#include "nvr_upgrade.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "utils_log.h"

namespace {

// The system module writes the staging path into a buffer of this size.
constexpr int kPathBufLen = 256;
constexpr int kPathMax = 127;
// The recorder gets the result before the camera restarts or reboots.
constexpr auto kReportGrace = std::chrono::seconds(2);

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

// The missing blocks: one bit per block of the announced file, so the map is
// bounded by the file whatever numbers arrive. Blocks go missing in
// increasing order of their numbers, so walking the bits gives them in the
// order they were found missing.
class LostMap {
 public:
  void reset(uint32_t blocks) {
    bits_.assign(blocks + 1, false);
    count_ = 0;
  }
  void clear() {
    bits_.clear();
    bits_.shrink_to_fit();
    count_ = 0;
  }
  void add(uint32_t number) {
    if (number < bits_.size() && !bits_[number]) {
      bits_[number] = true;
      ++count_;
    }
  }
  bool erase(uint32_t number) {
    if (number >= bits_.size() || !bits_[number]) return false;
    bits_[number] = false;
    --count_;
    return true;
  }
  int size() const { return count_; }
  std::vector<uint32_t> numbers() const {
    std::vector<uint32_t> out;
    out.reserve(size_t(count_));
    for (uint32_t n = 1; n < bits_.size(); ++n)
      if (bits_[n]) out.push_back(n);
    return out;
  }

 private:
  std::vector<bool> bits_;
  int count_ = 0;
};

struct UpgradeState {
  std::mutex mu;
  std::atomic<int> in_progress{0};
  std::unique_ptr<FILE, FileCloser> file;
  std::string path;
  uint32_t last_block = 0;
  LostMap lost;
  int resend = 0;
  std::vector<uint8_t> buffer;
  int received = 0;
  int packet_len = 0;
  int file_size = 0;
  uint32_t blocks = 0;  // blocks of the announced file

  // Buffer and lost map go; the file is closed.
  void release() {
    lost.clear();
    buffer.clear();
    buffer.shrink_to_fit();
    file.reset();
  }
};

UpgradeState &state() {
  // Never destroyed: the process may end on another thread while a transfer runs.
  static auto *s = new UpgradeState;
  return *s;
}

void led_quick_flicker() {
  main_led_param led{};
  app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_GET, &led);
  led.state = LED_STATE_GREEN_QUICK_FLICKER;
  app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_SET, &led);
}

// What the END step decided under the lock, carried out after it.
enum class EndOutcome { kAskAgain, kApply, kFail };

// Report, wait for the report to leave, then reboot.
int fail_and_reboot() {
  NVR_cmd_upgrade_result_report(1);
  std::this_thread::sleep_for(kReportGrace);
  SDK_Cmd_Impl(SDK_CMD_SYSTEM_REBOOT, nullptr);
  return -1;
}

// The staged file against the recorder's MD5; the state is locked.
EndOutcome write_and_check(UpgradeState &s, const char *md5, std::string &file_md5) {
  s.resend = 0;
  LOG_W("recv len is %d", s.received);
  size_t written = std::fwrite(s.buffer.data(), 1, size_t(s.received), s.file.get());
  if (written < size_t(s.received)) {
    LOG_E("fwrite upgrade file error!");
    s.in_progress = 0;
    s.release();
    return EndOutcome::kFail;
  }
  bool closed = std::fclose(s.file.release()) == 0;
  char sum[33] = {};
  bool summed = closed && Compute_file_md5(s.path.c_str(), sum) == 0;
  file_md5 = summed ? sum : "";
  // Compared as written: the camera's digits are lower-case.
  bool same = summed && md5 != nullptr && std::strcmp(md5, sum) == 0;
  s.release();
  if (same) return EndOutcome::kApply;
  s.in_progress = 0;
  LOG_E("check md5:%s  file md5:%s, md5 error!", md5 ? md5 : "", file_md5.c_str());
  return EndOutcome::kFail;
}

}  // namespace

int NVR_Upgrade_Status_Get() { return state().in_progress.load(); }

int NVR_Upgrade_Init(int packet_len, int file_size) {
  UpgradeState &s = state();
  std::lock_guard lk(s.mu);
  if (s.in_progress) {
    // A START seen again (the recorder repeats a short message whose
    // acknowledgement it missed) keeps the transfer whole: the blocks already
    // in the buffer stay counted, else the staged image would be written
    // short of them and fail its MD5.
    LOG_W("upgrade is init !");
    return 0;
  }
  if (file_size <= 0 || file_size > NVR_UPGRADE_FILE_MAX || packet_len <= 0) {
    LOG_E("sdk upgrade init error (%d, %d)!", file_size, packet_len);
    return -1;
  }
  LOG_W("sdk upgrade init (%d, %d)!", file_size, packet_len);
  s.in_progress = 1;
  led_quick_flicker();
  char path[kPathBufLen] = {};
  int r = SDK_Cmd_Impl(SDK_CMD_SYSTEM_UPGRADE_INIT, path);
  if (r != 0) return r;
  s.path.assign(path, strnlen(path, kPathMax));
  s.file.reset(std::fopen(camd::root_path(s.path).c_str(), "w+"));
  if (!s.file) return -1;
  s.last_block = 0;
  s.resend = 0;
  s.packet_len = packet_len;
  s.file_size = file_size;
  s.blocks = uint32_t((int64_t(file_size) + packet_len - 1) / packet_len);
  s.buffer.assign(size_t(file_size) + 1024, 0);
  s.lost.reset(s.blocks);
  s.received = 0;
  return 0;
}

int NVR_Upgrade_Data_Put(const void *data, int len, uint32_t number) {
  UpgradeState &s = state();
  std::lock_guard lk(s.mu);
  if (!s.in_progress || !s.file || data == nullptr || len < 0) return -1;
  if (number <= s.last_block) return -1;
  // A number past the announced file names no block of it.
  if (number > s.blocks) {
    LOG_E("upgrade pkt no %u out of file (%u pkts)", number, s.blocks);
    return -1;
  }
  if (number >= s.last_block + 2 && !s.resend) {
    std::printf("lost update file data pkt %u %u...\n", number, s.last_block);
    for (uint32_t n = s.last_block + 1; n < number; ++n) {
      std::printf("lost okt no: %u\n", n);
      s.lost.add(n);
    }
  }
  s.last_block = number;
  if (s.resend) {
    std::printf("erase key map: %u\n", number);
    s.lost.erase(number);
  }
  int64_t offset = int64_t(number - 1) * s.packet_len;
  // Nothing is written past the announced size, nor past the buffer.
  if (int64_t(s.received) + len > s.file_size || offset + len > s.file_size) {
    LOG_E("recv len is %lld > buffer size %d", static_cast<long long>(int64_t(s.received) + len), s.file_size);
    return -1;
  }
  std::memcpy(s.buffer.data() + offset, data, size_t(len));
  s.received += len;
  return 0;
}

int NVR_Upgrade_Start(const char *version, const char *md5) {
  (void)version;
  UpgradeState &s = state();
  EndOutcome outcome;
  std::vector<uint32_t> lost;
  std::string file_md5;
  {
    std::lock_guard lk(s.mu);
    if (!s.in_progress || !s.file) {
      LOG_E("is_init: %d", s.in_progress.load());
      return -1;
    }
    s.last_block = 0;
    int n = s.lost.size();
    if (n > 0 && n <= NVR_UPGRADE_LOST_MAX) {
      s.resend = 1;
      lost = s.lost.numbers();
      LOG_W("send lost pkt no to wvr !");
      outcome = EndOutcome::kAskAgain;
    } else if (n > NVR_UPGRADE_LOST_MAX) {
      s.in_progress = 0;
      s.resend = 0;
      s.release();
      LOG_E("lost upgrade data pkt num[%d] exceed the limit[%d] !\n", n, NVR_UPGRADE_LOST_MAX);
      outcome = EndOutcome::kFail;
    } else {
      outcome = write_and_check(s, md5, file_md5);
    }
  }
  switch (outcome) {
    case EndOutcome::kAskAgain: NVR_cmd_upgrade_lostpkt_report(int(lost.size()), lost.data()); return 0;
    case EndOutcome::kApply:
      NVR_cmd_upgrade_result_report(0);
      std::this_thread::sleep_for(kReportGrace);
      LOG_I("check md5:%s  file md5:%s, check right, start upgrade !", md5, file_md5.c_str());
      // The in-progress flag stays set until the restart.
      SDK_Cmd_Impl(SDK_CMD_SYSTEM_UPGRADE_START, nullptr);
      return 0;
    default: return fail_and_reboot();
  }
}

void NVR_Upgrade_Reset() {
  UpgradeState &s = state();
  std::lock_guard lk(s.mu);
  s.release();
  s.in_progress = 0;
  s.resend = 0;
  s.last_block = 0;
  s.received = 0;
  s.path.clear();
}
