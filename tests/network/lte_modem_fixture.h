#pragma once
// The LTE modem link against the modelled modem: the board's lines on a fake
// board, the modem behind the root's "/dev/ttyUSB1", the logger's lines
// captured. With a LAN made (lan_available()), the modem's data call brings
// up usb0 with a real DHCP server at its far end, and the test runs in the
// camera namespace.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_board.h"
#include "lan_namespace.h"
#include "log_capture.h"
#include "lte_module.h"
#include "modem_model.h"
#include "network_test_support.h"

namespace camd::test {

class LteModemTest : public NetworkModuleTest {
 protected:
  // Makes the LAN with its LTE data link and enters the camera namespace,
  // then the modem; false when no namespace can be made (the test skips).
  bool with_lan();
  // The modem without a data link.
  void without_lan();
  // Powers the modem up and waits for the port (20 s and more).
  void power_up();
  void TearDown() override;

  FakeBoard board;
  std::unique_ptr<LanNamespace> lan;
  std::unique_ptr<host::ModemModel> modem;
  bool powered_ = false;
};

}  // namespace camd::test
