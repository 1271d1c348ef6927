#pragma once
// A real NTP server for a test (platform/host/timeserver/timeserver.sh):
// chronyd serving its local clock, which is the machine's, inside a network
// namespace that the test made. It never sets the machine's clock; its files
// live in the device root; it ends with the object.
#include <string>

#include "temp_root.h"

namespace camd::test {

class TimeServer {
 public:
  // Starts chronyd in namespace ns listening on address:123.
  TimeServer(const TempRoot &root, const std::string &ns, const std::string &address);
  ~TimeServer();
  TimeServer(const TimeServer &) = delete;
  TimeServer &operator=(const TimeServer &) = delete;

  // False when chronyd is not installed (the test skips); any other failure
  // to start throws.
  bool available() const { return available_; }

 private:
  std::string script_;
  std::string dir_;
  bool available_ = false;
};

}  // namespace camd::test
