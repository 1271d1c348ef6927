// camd with taps, for end-to-end tests: the same start-up as the camd
// program, then two subscribers registered through the modules' own bus
// commands, as the recorder link registers its own: one on the alarm bus and
// one on the camera's stream fan-out (audio, and the main video stream's
// frames as numbers and CRC-32s). They write what they get into the device
// root (camd_tap_files.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "alarm_event.h"
#include "api/rf_api.h"
#include "board_boot.h"
#include "camd_main.h"
#include "camd_tap_files.h"
#include "camera_cmd.h"
#include "device_root.h"
#include "module_entries.h"
#include "sdk_cmd.h"

namespace {

using namespace camd::test;

std::mutex g_mu;
FILE *g_alarms = nullptr;
FILE *g_audio = nullptr;
FILE *g_index = nullptr;
FILE *g_video = nullptr;

FILE *open_tap(const char *camera_path) {
  const std::string path = camd::root_path(camera_path);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return std::fopen(path.c_str(), "w");
}

void on_alarm(int, int type, uint32_t time, int value) {
  std::lock_guard lock(g_mu);
  std::fprintf(g_alarms, "%d %u %d\n", type, time, value);
  std::fflush(g_alarms);
}

void on_frame(int kind, int channel, shm_frame_info info, void *data, int) {
  if (data == nullptr) return;
  if (kind == 0) {
    if (channel != 0) return;
    const uint32_t crc = qv_calc_crc32(data, static_cast<int>(info.len));
    std::lock_guard lock(g_mu);
    std::fprintf(g_video, "%u %d %u %08x\n", info.frame_no, info.is_key, info.len, crc);
    std::fflush(g_video);
    return;
  }
  if (kind != 1) return;
  std::lock_guard lock(g_mu);
  std::fwrite(data, 1, info.len, g_audio);
  std::fflush(g_audio);
  std::fprintf(g_index, "%u %" PRIu64 " %u %d %" PRIu64 "\n", info.frame_no, info.pts, info.len, info.type,
               info.utc_ms);
  std::fflush(g_index);
}

}  // namespace

int main() {
  board_boot();
  if (camd_start() < 0) return -1;
  g_alarms = open_tap(kTapAlarms);
  g_audio = open_tap(kTapAudio);
  g_index = open_tap(kTapAudioIndex);
  g_video = open_tap(kTapVideoIndex);
  if (g_alarms == nullptr || g_audio == nullptr || g_index == nullptr || g_video == nullptr) return 2;
  alarm_cb_info alarm{};
  alarm.filter = ALARM_FILTER_ALL;
  alarm.callback = on_alarm;
  std::snprintf(alarm.name, sizeof alarm.name, "tap");
  camera_stream_cb_info stream{};
  std::snprintf(stream.key, sizeof stream.key, "tap");
  stream.callback = on_frame;
  if (SDK_Cmd_Impl(SDK_CMD_ALARM_CB_REGISTER, &alarm) != 0 ||
      SDK_Cmd_Impl(SDK_CMD_CAMERA_STREAM_CB_REGISTER, &stream) != 0)
    return 3;
  std::fclose(open_tap(kTapReady));
  for (;;) sleep(5);
}
