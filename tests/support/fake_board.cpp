/*
 * Answers SDK bus commands through static handlers, which reach the one live object through
 * g_board. Input lines are read from value files in the device root, while recorded writes, alarms
 * and the light level are members guarded by mu_, so handlers and the test may run on different
 * threads. The constructor sets g_board and both input files before it registers a command, and
 * the destructor unregisters them all before it clears g_board.
 */
#include "fake_board.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "camera_cmd.h"
#include "device_root.h"

namespace camd::test {
namespace {

FakeBoard *g_board = nullptr;

// The sysfs GPIO number of an input line, or -1.
int input_gpio(int type) {
  switch (type) {
    case E_SDK_GPIO_BTN_RESET:
      return 50;
    case E_SDK_GPIO_PIR:
      return 49;
    default:
      return -1;
  }
}

std::string value_file(int gpio) {
  return root_path("/sys/class/gpio/gpio" + std::to_string(gpio) + "/value");
}

}  // namespace

FakeBoard::FakeBoard() {
  g_board = this;
  set_input(E_SDK_GPIO_BTN_RESET, false);
  set_input(E_SDK_GPIO_PIR, false);
  sdk_cmd_register(SDK_CMD_CAMERA_GPIO_STATE_SET, &FakeBoard::gpio_set, 1);
  sdk_cmd_register(SDK_CMD_CAMERA_GPIO_STATE_GET, &FakeBoard::gpio_get, 1);
  sdk_cmd_register(SDK_CMD_ALARM_EVENT_PUSH, &FakeBoard::alarm_push, 1);
  sdk_cmd_register(SDK_CMD_CAMERA_ADC_VALUE_GET, &FakeBoard::adc_get, 1);
  sdk_cmd_register(SDK_CMD_CAMERA_ISP_MODE_SET, &FakeBoard::isp_mode_set, 1);
}

FakeBoard::~FakeBoard() {
  sdk_cmd_unregister(SDK_CMD_CAMERA_GPIO_STATE_SET);
  sdk_cmd_unregister(SDK_CMD_CAMERA_GPIO_STATE_GET);
  sdk_cmd_unregister(SDK_CMD_ALARM_EVENT_PUSH);
  sdk_cmd_unregister(SDK_CMD_CAMERA_ADC_VALUE_GET);
  sdk_cmd_unregister(SDK_CMD_CAMERA_ISP_MODE_SET);
  g_board = nullptr;
}

void FakeBoard::set_input(int type, bool active) const {
  std::string path = value_file(input_gpio(type));
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Written whole and renamed into place, so a reader never sees an empty file.
  std::string tmp = path + ".new";
  std::ofstream(tmp, std::ios::trunc) << (active ? "0\n" : "1\n");  // active low
  std::filesystem::rename(tmp, path);
}

void FakeBoard::unreadable(int type) const { std::filesystem::remove(value_file(input_gpio(type))); }

void FakeBoard::set_light(int level) {
  std::lock_guard lock(mu_);
  light_ = level;
}

void FakeBoard::adc_fails(bool fail) {
  std::lock_guard lock(mu_);
  adc_fails_ = fail;
}

void FakeBoard::refuse(int type) {
  std::lock_guard lock(mu_);
  refused_.push_back(type);
}

// Returns a copy made under the lock, so the test can walk it while handlers go on recording.
std::vector<FakeBoard::Write> FakeBoard::writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

std::vector<FakeBoard::Alarm> FakeBoard::alarms() const {
  std::lock_guard lock(mu_);
  return alarms_;
}

int FakeBoard::gpio_set(int, void *arg) {
  auto *st = static_cast<sdk_gpio_state *>(arg);
  if (st == nullptr || g_board == nullptr) return -1;
  std::lock_guard lock(g_board->mu_);
  g_board->writes_.push_back({st->type, st->value, Clock::now()});
  for (int t : g_board->refused_)
    if (t == st->type) return -1;
  return 1;
}

int FakeBoard::adc_get(int, void *arg) {
  auto *adc = static_cast<camera_adc_value *>(arg);
  if (adc == nullptr || g_board == nullptr) return -1;
  std::lock_guard lock(g_board->mu_);
  if (g_board->adc_fails_) return -1;
  adc->value = g_board->light_;
  return 0;
}

int FakeBoard::isp_mode_set(int, void *arg) {
  auto *mode = static_cast<int *>(arg);
  if (mode == nullptr || g_board == nullptr) return -1;
  std::lock_guard lock(g_board->mu_);
  // Mode changes share writes_ with the GPIO sets, which keeps the order between the two; kIspMode
  // tells them apart.
  g_board->writes_.push_back({kIspMode, *mode, Clock::now()});
  return 1;
}

// Waits for two more finished reads of the line. With 7 counted at the call it waits for 9: the
// eighth may have opened the file before the latest set_input(), but the ninth starts after the
// eighth has ended. This relies on one reader per line, whose reads follow one another. Types
// other than the PIR use the button's counter.
bool FakeBoard::wait_fresh_read(int type, std::chrono::milliseconds limit) const {
  auto count = [this, type] {
    std::lock_guard lock(mu_);
    return type == E_SDK_GPIO_PIR ? pir_reads_ : button_reads_;
  };
  // A read counted next may have begun before this call; the one after it cannot.
  const int wanted = count() + 2;
  return wait_until([&] { return count() >= wanted; }, limit);
}

int FakeBoard::gpio_get(int, void *arg) {
  auto *st = static_cast<sdk_gpio_state *>(arg);
  if (st == nullptr) return -1;
  int gpio = input_gpio(st->type);
  if (gpio < 0) return -1;
  // The destructor runs on each return below, after the file is closed or has failed to open, so
  // an unreadable line counts too and does not stall wait_fresh_read(). A null argument or unknown
  // type has returned before this and is not counted.
  struct Counted {  // counted when the read is over, whatever it gave
    int type;
    ~Counted() {
      if (g_board == nullptr) return;
      std::lock_guard lock(g_board->mu_);
      (type == E_SDK_GPIO_PIR ? g_board->pir_reads_ : g_board->button_reads_)++;
    }
  } counted{st->type};
  std::FILE *f = std::fopen(value_file(gpio).c_str(), "r");
  if (f == nullptr) return -1;
  int level = -1;
  // The width of 1 takes a single character, so "10" reads as 1; an empty file converts nothing
  // and is refused below.
  int n = std::fscanf(f, "%1d", &level);
  std::fclose(f);
  if (n != 1 || (level != 0 && level != 1)) return -1;
  // The lines are active low: a file holding 0 gives 1. The same number is returned, so 0 means
  // inactive and -1 a failed read.
  st->value = level == 0 ? 1 : 0;
  return st->value;
}

int FakeBoard::alarm_push(int, void *arg) {
  auto *ev = static_cast<alarm_event *>(arg);
  if (ev == nullptr || g_board == nullptr) return -1;
  std::lock_guard lock(g_board->mu_);
  g_board->alarms_.push_back({*ev, Clock::now()});
  return 0;
}

}  // namespace camd::test
