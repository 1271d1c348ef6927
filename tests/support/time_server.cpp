/*
 * Runs timeserver.sh through the shell, with a start in the constructor and the matching stop in
 * the destructor.
 */
#include "time_server.h"

#include <stdexcept>

#include "run_command.h"

namespace camd::test {

TimeServer::TimeServer(const TempRoot &root, const std::string &ns, const std::string &address)
    : script_(TempRoot::source_dir() + "/platform/host/timeserver/timeserver.sh"), dir_(root.host("/var/lib/timeserver")) {
  const int rc = command_status("'" + script_ + "' start '" + dir_ + "' " + ns + " " + address);
  // Status 77 leaves available_ false, so the destructor sends no stop.
  if (rc == 77) return;
  if (rc != 0) throw std::runtime_error("timeserver.sh start failed: " + std::to_string(rc));
  available_ = true;
}

TimeServer::~TimeServer() {
  if (available_) command_status("'" + script_ + "' stop '" + dir_ + "'");
}

}  // namespace camd::test
