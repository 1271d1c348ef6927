#pragma once
// The LTE modem of the host: "/dev/ttyUSB1" in the device root is a link to
// the slave of a pseudo-terminal, and this model answers on its master side
// the AT commands of the camera's modem link as a modem of the EC20 family
// does (echo until "ATE0", final result lines, "+CME ERROR" without a SIM).
// What it knows and the faults it shows come from the scene file
// "/var/lib/modem/scene" of the root (modem_scene.h), read again before each
// answer, so tests and people change it while the modem runs.
//
// Power: with a power line given, the modem answers only while that line's
// sysfs value file in the root reads "1"; switched on again it starts afresh
// (echo on, no data call).
//
// Data call: with a LAN arrangement given (platform/host/netns/lan.sh and an
// LTE link added to it), "AT+QNETDEVCTL=1,1,1" brings the data interface
// usb0 up with a real DHCP server on its far end, and "AT+QNETDEVCTL=0,1,1"
// takes it down. Without one the call is answered and no interface changes.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modem_scene.h"

namespace camd::host {

class ModemModel {
 public:
  inline static const char *const kScenePath = "/var/lib/modem/scene";
  inline static const char *const kTtyPath = "/dev/ttyUSB1";

  struct Options {
    int power_gpio = -1;      // sysfs number of the power line; -1: always on
    std::string lan_script;   // lan.sh, for the data call
    std::string lan_id;       // its arrangement ("" none)
  };

  // root: the host path of the device root.
  ModemModel(std::string root, Options options);
  ~ModemModel();
  ModemModel(const ModemModel &) = delete;
  ModemModel &operator=(const ModemModel &) = delete;

  // Writes the scene file (whole, at once).
  void write_scene(const std::string &text) const;
  // The modem leaves (its port goes away, as when the USB device is gone) and
  // comes back on a new port.
  void unplug();
  void plug();

  // Commands received while powered (without "\r"), in order.
  std::vector<std::string> commands() const;
  int count(const std::string &command) const;
  // Replies written so far.
  int replies() const { return replies_; }
  // The data call is up.
  bool data_up() const { return data_up_; }

 private:
  bool open_port();
  void close_port();
  void serve();
  bool powered();
  ModemScene scene();
  std::string answer(const std::string &command, const ModemScene &s);
  void data_link(bool up, bool dns);
  void send(const std::string &bytes);

  const std::string root_;
  const Options options_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the master never sees a hang-up
  std::atomic<bool> stop_{false};
  std::thread thread_;

  mutable std::mutex mu_;
  std::vector<std::string> commands_;
  std::atomic<int> replies_{0};
  std::atomic<bool> data_up_{false};
  bool echo_ = true;
  bool was_powered_ = true;
  std::string scene_text_;
  int unregistered_left_ = 0;
};

}  // namespace camd::host
