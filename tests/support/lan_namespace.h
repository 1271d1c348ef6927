#pragma once
// The camera's wired LAN for one test (platform/host/netns/lan.sh): a camera
// network namespace with eth0 cabled to a LAN namespace whose dnsmasq serves
// DHCP on 192.168.1.0/24 and whose kernel answers pings at 192.168.1.1.
// Removed again, with every process in it, when the object goes; namespaces
// that a crashed test leaves behind are swept by the next one made.
#include <string>

#include "temp_root.h"

namespace camd::test {

class LanNamespace {
 public:
  // The LAN address of the far end.
  static constexpr const char *kLanAddress = "192.168.1.1";

  explicit LanNamespace(const TempRoot &root);
  ~LanNamespace();
  LanNamespace(const LanNamespace &) = delete;
  LanNamespace &operator=(const LanNamespace &) = delete;

  // False when network namespaces cannot be made here (the test skips); a
  // failure of anything else fails the test.
  bool available() const { return available_; }
  const std::string &id() const { return id_; }
  std::string camera_ns() const { return "camd-" + id_; }
  // The LAN end's namespace, where servers of the camera's network run.
  std::string lan_ns() const { return "lan-" + id_; }

  // Moves the calling thread into the camera namespace: every thread it starts
  // and every program started afterwards live there. Call it on the test's
  // main thread before the code under test starts threads. false on failure.
  bool enter();
  // Plugs or pulls the cable (the LAN end's link).
  void cable(bool plugged);
  // Adds the Wi-Fi air: ra0 in the camera namespace, its far end in an air
  // namespace whose access points the root's scene file names
  // (write_scene). false on failure.
  bool add_wifi_air();
  // Adds the LTE data link: usb0 in the camera namespace, its far end in an
  // LTE namespace that the modem model brings up when it dials (the
  // "lte-dial" and "lte-hangup" commands of script()). false on failure.
  bool add_lte();
  // The arrangement's script (platform/host/netns/lan.sh).
  const std::string &script() const { return script_; }
  // Writes the scene file of the Wi-Fi air: one item a line, fields joined by
  // tabs (see platform/host/bin/lib/wifi_air.sh).
  void write_scene(const std::string &lines) const;
  // An interface's IPv4 address in the camera namespace ("" without one).
  std::string camera_address(const std::string &ifname = "eth0") const;
  // eth0's hardware address in the camera namespace ("aa:bb:cc:dd:ee:ff").
  std::string camera_mac() const;
  // Runs a shell command line inside the camera namespace; its exit status.
  int in_camera(const std::string &command) const;

 private:
  const TempRoot &root_;
  std::string script_;
  std::string id_;
  int home_ns_ = -1;
  bool available_ = false;
  bool entered_ = false;
};

}  // namespace camd::test
