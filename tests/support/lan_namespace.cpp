/*
 * Has the network script build one arrangement per object and take it down again. The id joins the
 * process id and a counter, so parallel test processes and several objects in one process stay
 * apart. The constructor first keeps a descriptor of the thread's own network namespace; after
 * enter(), the destructor uses it to move back before it runs "down".
 */
#include "lan_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "run_command.h"

namespace camd::test {

namespace {

std::atomic<int> s_count{0};

}  // namespace

LanNamespace::LanNamespace(const TempRoot &root)
    : root_(root),
      script_(TempRoot::source_dir() + "/platform/host/netns/lan.sh"),
      id_(std::to_string(getpid()) + "-t" + std::to_string(s_count++)) {
  // Network namespaces belong to threads, hence thread-self; the destructor has to run on the
  // thread that called enter() to bring that one back.
  home_ns_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int rc = command_status("'" + script_ + "' up " + id_ + " '" + root.path() + "'");
  if (rc == 77) return;
  if (rc != 0) throw std::runtime_error("lan.sh up " + id_ + " failed: " + std::to_string(rc));
  available_ = true;
}

LanNamespace::~LanNamespace() {
  if (entered_ && home_ns_ >= 0) setns(home_ns_, CLONE_NEWNET);
  if (available_) command_status("'" + script_ + "' down " + id_);
  if (home_ns_ >= 0) close(home_ns_);
}

bool LanNamespace::enter() {
  const int fd = open(("/run/netns/" + camera_ns()).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  // A later failed call must not clear the flag, or the destructor would skip the move back.
  entered_ = entered_ || ok;
  return ok;
}

void LanNamespace::cable(bool plugged) { command_status("'" + script_ + "' cable " + id_ + (plugged ? " up" : " down")); }

bool LanNamespace::add_wifi_air() {
  return command_status("'" + script_ + "' wifi " + id_ + " '" + root_.path() + "'") == 0;
}

bool LanNamespace::add_lte() {
  return command_status("'" + script_ + "' lte " + id_ + " '" + root_.path() + "'") == 0;
}

void LanNamespace::write_scene(const std::string &lines) const {
  root_.write("/var/lib/wifi-air/scene.new", lines);
  // The rename swaps the scene in whole, so a reader finds either the old lines or the new ones.
  std::rename(root_.host("/var/lib/wifi-air/scene.new").c_str(), root_.host("/var/lib/wifi-air/scene").c_str());
}

std::string LanNamespace::camera_address(const std::string &ifname) const {
  return command_output("ip -n " + camera_ns() + " -4 -o addr show dev " + ifname +
                        " 2>/dev/null | awk '{print $4}' | cut -d/ -f1");
}

std::string LanNamespace::camera_mac() const {
  return command_output("ip -n " + camera_ns() + " -o link show dev eth0 2>/dev/null | sed -n 's/.*link\\/ether \\([0-9a-f:]*\\).*/\\1/p'");
}

// The command is placed between single quotes, so it must not contain one itself.
int LanNamespace::in_camera(const std::string &command) const {
  return command_status("ip netns exec " + camera_ns() + " sh -c '" + command + "'");
}

}  // namespace camd::test
