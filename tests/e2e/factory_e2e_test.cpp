// The factory tool against a running camd cabled to a LAN: with the service
// turned on in facture.json (the bring-up's INIT and START on the bus), the
// tool on the LAN finds the camera by discovery, an unknown image is refused
// without touching the flash, and an application image is staged by the
// system module, which restarts the camera; started again, it answers again.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "camd_process.h"
#include "discovery_client.h"
#include "lan_namespace.h"
#include "temp_root.h"
#include "upload_client.h"
#include "wait_until.h"

namespace {

using camd::test::CamdProcess;
using camd::test::LanNamespace;
using camd::test::wait_until;
using namespace std::chrono_literals;

// Runs f on a thread inside the named network namespace: the sockets it makes
// live there.
template <typename F>
auto in_namespace(const std::string &ns, F f) {
  return std::async(std::launch::async, [ns, f] {
           int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
           bool ok = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
           if (fd >= 0) ::close(fd);
           if (!ok) throw std::runtime_error("setns " + ns);
           return f();
         })
      .get();
}

class FactoryE2E : public camd::test::RootTest {
 protected:
  std::string console(int run) const { return root.read("/tmp/camd-" + std::to_string(run) + ".out"); }

  // Asks the LAN for cameras (a get broadcast every second) until one answers.
  std::optional<factory_client::discovery_reply> discover(const LanNamespace &lan, std::chrono::seconds limit) {
    std::optional<factory_client::discovery_reply> found;
    wait_until(
        [&] {
          found = factory_client::discovery_wait(listener_, 1s);
          if (found) return true;
          factory_client::discovery_send(
              sender_, "192.168.1.255",
              factory_client::discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true));
          return false;
        },
        limit, 10ms);
    return found;
  }

  int listener_ = -1;
  int sender_ = -1;
};

std::vector<uint8_t> image(size_t size) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; i++) v[i] = static_cast<uint8_t>(i * 13 + 5);
  return v;
}

TEST_F(FactoryE2E, TheToolFindsTheCameraAndUploadsAnApplicationImage) {
  root.write("/mnt/config/json/app.json", R"({"capset":{"network_capset":{"type":1,"net_tools":1}}})");
  root.write("/mnt/config/json/facture.json", R"({"conf":{"enable":1}})");
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  auto camd = std::make_unique<CamdProcess>(root.host("/tmp/camd-1.out"),
                                            std::vector<std::string>{"ip", "netns", "exec", lan.camera_ns()});
  listener_ = in_namespace(lan.lan_ns(), [] { return factory_client::discovery_listen(); });
  sender_ = in_namespace(lan.lan_ns(), [] { return factory_client::discovery_listen(); });
  ASSERT_GE(listener_, 0);
  ASSERT_GE(sender_, 0);

  // The camera takes its address, then answers on the LAN's broadcast.
  ASSERT_TRUE(wait_until([&] { return !lan.camera_address().empty(); }, 120s)) << console(1);
  const std::string address = lan.camera_address();
  std::optional<factory_client::discovery_reply> found;
  ASSERT_TRUE(wait_until(
      [&] {
        found = discover(lan, 5s);
        return found && std::string(found->packet.eth_ip) == address;
      },
      120s))
      << console(1);
  EXPECT_EQ(found->packet.code, DISCOVERY_CODE_GET_REPLY);
  EXPECT_EQ(found->length, DISCOVERY_PACKET_LEN);
  EXPECT_EQ(found->packet.userpwd[0], 0);

  // An image of no known kind is refused; the flash stand-ins are not called.
  auto refused = in_namespace(lan.lan_ns(), [&] {
    return factory_client::upload_image(address, 3000, "V9.camera.bin", image(50000));
  });
  EXPECT_EQ(refused.answer, "upgrade failed");
  const std::string calls = root.read("/var/log/standins.log");
  EXPECT_EQ(calls.find("flashcp"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("flash_eraseall"), std::string::npos) << calls;

  // An application image: staged, marked, and the camera restarts (the tool
  // sees the connection end without an answer).
  const std::vector<uint8_t> app = image(150000);
  auto staged = in_namespace(lan.lan_ns(), [&] {
    factory_client::upload_options opt;
    opt.answer_wait = 60s;
    return factory_client::upload_image(address, 3000, "V9.camd_upgrade.bin", app, opt);
  });
  EXPECT_TRUE(staged.sent);
  EXPECT_EQ(staged.answer, "");
  int status = 0;
  ASSERT_TRUE(wait_until([&] { return camd->ended(&status); }, 60s, 100ms)) << console(1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string npc = root.read("/mnt/npc/upgrade.bin");
  EXPECT_EQ(std::vector<uint8_t>(npc.begin(), npc.end()), app);
  EXPECT_TRUE(root.exists("/mnt/config/system_upgrade"));

  // Started again, as the run command does, the camera answers again.
  camd = std::make_unique<CamdProcess>(root.host("/tmp/camd-2.out"),
                                       std::vector<std::string>{"ip", "netns", "exec", lan.camera_ns()});
  EXPECT_TRUE(discover(lan, 120s).has_value()) << console(2);
  ::close(listener_);
  ::close(sender_);
}

}  // namespace
