#pragma once
// The network module with the Wi-Fi layer on a modelled Wi-Fi air made for
// the test: ra0 in the camera namespace, its far end in an air namespace
// whose access points the scene file names; the stand-ins of wpa_supplicant,
// hostapd, iwlist, iwconfig and the smart-config tool act on that model.
#include <gtest/gtest.h>

#include <string>

#include "lan_namespace.h"
#include "network_handle.h"
#include "network_test_support.h"
#include "wifi_handle.h"

namespace camd::test {

class WifiAirTest : public NetworkModuleTest {
 protected:
  void SetUp() override;

  // A fresh device root (network.json only with the mode, when not
  // negative), INIT with the Wi-Fi bit alone, the station credentials set
  // over the bus.
  void init_wifi(const std::string &ssid, const std::string &pwd, int mode = -1);
  void start();
  // The Wi-Fi layer's state is 3 (the wait allows for a loaded machine).
  bool await_connected();
  void set_mode(int mode);
  std::string wlan_address() const { return lan.camera_address("ra0"); }
  // How many calls of the stand-ins' log hold text.
  int standin_calls(const std::string &text) const;
  // The processes of this root whose ps line holds text.
  int running(const std::string &text) const;
  std::string air_file(const std::string &name) const { return root.read("/var/lib/wifi-air/" + name); }

  LanNamespace lan{root};
};

}  // namespace camd::test
