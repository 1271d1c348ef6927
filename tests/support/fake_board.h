#pragma once
// Stand-ins on the SDK bus for the modules that the board's services talk to:
// the camera module's GPIO, light-sensor (ADC) and ISP day/night commands and
// the alarm module's event push. Tests of a service that sets LEDs, reads the
// button and PIR lines or drives the IR-cut filter use it in place of those
// modules.
//
// Input lines read their sysfs value file in the device root with the board
// map's pins and active levels (button GPIO 50, PIR GPIO 49, both active low):
// a test sets a line with set_input(), or removes the file to make the line
// unreadable (the GET command then fails with -1). Output lines and ISP mode
// changes are recorded with their time; a line set with refuse() is refused
// (-1) and recorded all the same. The light sensor reads what set_light()
// gave (a dim room at first), or fails while adc_fails(true). One FakeBoard
// at a time.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "alarm_event.h"
#include "sdk_gpio.h"
#include "wait_until.h"

namespace camd::test {

class FakeBoard {
 public:
  using Clock = std::chrono::steady_clock;
  struct Write {
    int type;
    int value;
    Clock::time_point at;
  };
  struct Alarm {
    alarm_event event;
    Clock::time_point at;
  };

  FakeBoard();
  ~FakeBoard();
  FakeBoard(const FakeBoard &) = delete;
  FakeBoard &operator=(const FakeBoard &) = delete;

  // Puts an input line (E_SDK_GPIO_BTN_RESET or E_SDK_GPIO_PIR) at its active
  // (true) or inactive level; unreadable() removes its value file.
  void set_input(int type, bool active) const;
  void unreadable(int type) const;
  // The light sensor's reading; adc_fails(true) makes reads fail.
  void set_light(int level);
  void adc_fails(bool fail);
  // Sets of this output line answer -1 from now on.
  void refuse(int type);
  // Waits until the input line has been read whole (or failed to read) after
  // this call began: a watcher that polls has then seen the line as it is now.
  bool wait_fresh_read(int type, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // Pseudo line type of the recorded ISP mode changes (value 0 day, 1 night).
  static constexpr int kIspMode = 1000;

  std::vector<Write> writes() const;
  std::vector<Alarm> alarms() const;

 private:
  static int gpio_set(int code, void *arg);
  static int gpio_get(int code, void *arg);
  static int alarm_push(int code, void *arg);
  static int adc_get(int code, void *arg);
  static int isp_mode_set(int code, void *arg);

  mutable std::mutex mu_;
  std::vector<Write> writes_;
  std::vector<Alarm> alarms_;
  std::vector<int> refused_;
  int button_reads_ = 0;  // GET commands answered, per input line
  int pir_reads_ = 0;
  int light_ = 1000;
  bool adc_fails_ = false;
};


}  // namespace camd::test
