#pragma once
// A main system under test: the system module's button watcher behind the
// callback registration command, the board's GPIO lines and alarm push
// faked, the logger writing into the device root, and the button events of
// the recorder link's callback recorded.
#include <chrono>
#include <string>
#include <vector>

#include "fake_board.h"
#include "main_system.h"
#include "temp_root.h"

namespace camd::test {

struct BtnEvent {
  int event;
  std::chrono::steady_clock::time_point at;
};

class MainSystemTest : public RootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // init with the given LED part, then start; start's result.
  int start(int enable, int state);
  std::vector<BtnEvent> events() const;
  std::vector<int> event_kinds() const;
  std::string log() const { return root.read("/tmp/system.log"); }

  main_led_param led_{1, LED_STATE_GREEN_STATIC};
  FakeBoard board_;
};

}  // namespace camd::test
