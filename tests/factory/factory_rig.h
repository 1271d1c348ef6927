#pragma once
// What the factory service's tests share: a private network namespace for the
// test process, and the camera's other modules as fakes on the SDK bus.
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "camera_cmd.h"
#include "network_cmd.h"
#include "system_cmd.h"

namespace factory_test {

// Moves the calling thread (call it first, on the test's main thread) into a
// new network namespace of its own with loopback up and, for each {name,
// "a.b.c.d/nn"}, a veth interface of that name with the address and its
// broadcast address. Everything the test's threads open lives there and goes
// when the process ends. false when namespaces cannot be made here.
bool enter_private_net(const std::vector<std::pair<std::string, std::string>> &interfaces = {});

// Whether a socket of the type (SOCK_DGRAM or SOCK_STREAM) of this network
// namespace is bound to port, read from the kernel's tables so the check
// cannot take the port itself. A service thread binds after its start call
// returns, and a datagram sent before that is dropped.
bool port_taken(int type, uint16_t port);

// The system, camera and network modules as far as the factory service asks
// them: the records answered, the results given, the staging and restart
// requests counted. One instance at a time; install() registers it.
struct fake_modules {
  SystemDeviceInfo device{};
  SystemAbility ability{};
  camera_isp_param isp{};
  network_base_info net{};
  int device_ret = 0;
  int ability_ret = 0;
  int isp_ret = 0;
  int net_ret = 0;
  int upgrade_init_ret = 0;
  int upgrade_start_ret = 0;
  std::atomic<int> upgrade_inits{0};
  std::atomic<int> upgrade_starts{0};
  std::atomic<int> reboots{0};

  fake_modules();
  ~fake_modules();
  void install();
};

}  // namespace factory_test
