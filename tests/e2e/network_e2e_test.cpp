// The camd program cabled to a LAN, as the run command runs it: camd in its
// own network namespace with eth0, a real DHCP server at the far end, and the
// Wi-Fi air on ra0 (the interface network.json's defaults name). The camera
// takes an address, network.json shows it and the uplink is the cable;
// pulling the cable clears the address and plugging it back restores it. When
// the cable wins over a connected station, network.json and both discovery
// services move to the cable at once; the factory tool's discovery answers on
// a LAN without a gateway.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <stdexcept>
#include <string>

#include "camd_process.h"
#include "discovery_client.h"
#include "discovery_msg.h"
#include "lan_namespace.h"
#include "network_test_support.h"
#include "run_command.h"
#include "temp_root.h"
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
           const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
           const bool ok = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
           if (fd >= 0) ::close(fd);
           if (!ok) throw std::runtime_error("setns " + ns);
           return f();
         })
      .get();
}

// A recorder on the LAN asking the camera's discovery (UDP 10001).
class RecorderDiscovery {
 public:
  explicit RecorderDiscovery(const std::string &lan_ns)
      : fd_(in_namespace(lan_ns, [] { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); })) {}
  ~RecorderDiscovery() {
    if (fd_ >= 0) ::close(fd_);
  }
  RecorderDiscovery(const RecorderDiscovery &) = delete;
  RecorderDiscovery &operator=(const RecorderDiscovery &) = delete;

  struct Reply {
    std::string from;  // the camera's address the reply came from
    discovery_reply_texts texts;
  };
  // One request to the camera and the first reply within a second.
  std::optional<Reply> ask(const std::string &camera) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(NVR_DISCOVERY_PORT);
    if (::inet_pton(AF_INET, camera.c_str(), &to.sin_addr) != 1) return std::nullopt;
    const auto request = discovery_request();
    ::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return std::nullopt;
    uint8_t data[256];
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t n = ::recvfrom(fd_, data, sizeof data, 0, reinterpret_cast<sockaddr *>(&from), &from_len);
    Reply r{};
    if (n < 0 || !discovery_reply_read(data, static_cast<size_t>(n), &r.texts)) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    r.from = text;
    return r;
  }

 private:
  int fd_;
};

// The factory tool on the LAN: get requests broadcast to UDP 8628, the
// cameras' replies on 8629.
class FactoryDiscovery {
 public:
  explicit FactoryDiscovery(const std::string &lan_ns)
      : listener_(in_namespace(lan_ns, [] { return factory_client::discovery_listen(); })),
        sender_(in_namespace(lan_ns, [] { return factory_client::discovery_listen(); })) {}
  ~FactoryDiscovery() {
    for (int fd : {listener_, sender_})
      if (fd >= 0) ::close(fd);
  }
  FactoryDiscovery(const FactoryDiscovery &) = delete;
  FactoryDiscovery &operator=(const FactoryDiscovery &) = delete;
  bool ready() const { return listener_ >= 0 && sender_ >= 0; }

  // One get broadcast on the LAN and the first reply within two seconds.
  std::optional<factory_client::discovery_reply> ask() const {
    factory_client::discovery_send(sender_, "192.168.1.255",
                                   factory_client::discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true));
    return factory_client::discovery_wait(listener_, 2s);
  }

 private:
  int listener_;
  int sender_;
};

class NetworkE2E : public camd::test::RootTest {
 protected:
  std::string console() const { return root.read("/tmp/camd.out"); }
  int console_count(const std::string &needle) const {
    const std::string text = console();
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  std::string stored_ip() const {
    std::optional<network_param> p = camd::test::read_network_json(root);
    return p ? p->lan.ip : "";
  }
};

TEST_F(NetworkE2E, CameraTakesAnAddressOnTheCableAndFollowsIt) {
  // The board's capability: its Ethernet port is wired.
  root.write("/mnt/config/json/app.json", R"({"capset":{"network_capset":{"type":1,"net_tools":1}}})");
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()});

  // The stored text holds the built-in "192.168.1.200" until the connect.
  ASSERT_TRUE(wait_until([&] { return console_count("state_callback : state --> 3") == 1; }, 120s)) << console();
  // The connect is logged before network.json is saved.
  const std::string address = lan.camera_address();
  EXPECT_EQ(address.rfind("192.168.1.", 0), 0u) << address;
  EXPECT_TRUE(wait_until([&] { return stored_ip() == address; }, 20s)) << stored_ip() << " " << address;
  EXPECT_TRUE(wait_until([&] { return console_count("mode_callback : mode--> 1") == 1; }, 10s)) << console();

  lan.cable(false);
  EXPECT_TRUE(wait_until([&] { return lan.camera_address().empty(); }, 20s));
  EXPECT_TRUE(wait_until([&] { return console().find("state_callback : state --> 1") != std::string::npos; }, 20s))
      << console();

  lan.cable(true);
  ASSERT_TRUE(wait_until([&] { return console_count("state_callback : state --> 3") == 2; }, 120s)) << console();
  EXPECT_FALSE(lan.camera_address().empty());
  EXPECT_TRUE(wait_until([&] { return stored_ip() == lan.camera_address(); }, 20s))
      << stored_ip() << " " << lan.camera_address();

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  int status = 0;
  EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 20s));
}

// Cable and Wi-Fi both: the cable is the uplink while it is plugged; pulled,
// the camera joins the scene's network as a station, and network.json shows
// that address; plugged back, the cable wins again.
TEST_F(NetworkE2E, CableIsPreferredAndWifiTakesOverWhenItIsPulled) {
  root.write("/mnt/config/json/app.json", R"({"capset":{"network_capset":{"type":3,"net_tools":1}}})");
  root.write(NETWORK_PARAM_FILE, R"({"wlan":{"mode":3,"ssid":"home","pwd":"home secret"}})");
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  ASSERT_TRUE(lan.add_wifi_air());
  lan.write_scene("ap\thome\twpa2\thome secret\t70\nap\tother\topen\t\t90\n");
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()});

  // Until the cable has its lease the station may start; the cable's lease
  // makes it the uplink and ends the station.
  ASSERT_TRUE(wait_until([&] { return console_count("mode_callback : mode--> 1") == 1; }, 120s)) << console();
  ASSERT_TRUE(wait_until([&] { return !lan.camera_address().empty() && stored_ip() == lan.camera_address(); }, 120s))
      << console();
  EXPECT_TRUE(wait_until([&] { return lan.camera_address("ra0").empty(); }, 120s))
      << "no station while the cable is the uplink";

  const int stations = console_count("change to sta ssid:home");
  lan.cable(false);
  ASSERT_TRUE(wait_until([&] { return console_count("change to sta ssid:home") > stations; }, 180s)) << console();
  // The station's connect saves its address and mode together. The file may
  // already hold the same address from a station that ran before the cable's
  // lease (the DHCP server gives it again), so the mode tells the new save.
  std::string wlan;
  ASSERT_TRUE(wait_until(
      [&] {
        wlan = lan.camera_address("ra0");
        std::optional<network_param> p = camd::test::read_network_json(root);
        return !wlan.empty() && p && wlan == p->wlan.ip && p->wlan.mode == E_NETWORK_MODE_WIFI_STA;
      },
      120s))
      << console();
  EXPECT_EQ(wlan.rfind("192.168.20.", 0), 0u) << wlan;
  EXPECT_EQ(console().find("home secret"), std::string::npos) << "a passphrase on the console";

  lan.cable(true);
  EXPECT_TRUE(wait_until([&] { return console_count("mode_callback : mode--> 1") >= 2; }, 120s)) << console();

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  int status = 0;
  EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 20s));
}

// Wi-Fi connected first, then the cable: both links are connected, so no new
// state is reported; the change of uplink alone brings the cable's address
// into network.json at once, and both discovery services answer from it.
TEST_F(NetworkE2E, CableWinningOverAConnectedStationMovesTheAddressesToTheCable) {
  root.write("/mnt/config/json/app.json", R"({"capset":{"network_capset":{"type":3,"net_tools":1}}})");
  root.write("/mnt/config/json/facture.json", R"({"conf":{"enable":1}})");
  root.write(NETWORK_PARAM_FILE, R"({"wlan":{"mode":3,"ssid":"home","pwd":"home secret"}})");
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  ASSERT_TRUE(lan.add_wifi_air());
  lan.write_scene("ap\thome\twpa2\thome secret\t70\n");
  lan.cable(false);
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()});

  std::string wlan;
  ASSERT_TRUE(wait_until(
      [&] {
        wlan = lan.camera_address("ra0");
        std::optional<network_param> p = camd::test::read_network_json(root);
        return !wlan.empty() && p && wlan == p->wlan.ip && p->wlan.mode == E_NETWORK_MODE_WIFI_STA;
      },
      180s))
      << console();
  ASSERT_EQ(console_count("state_callback : state --> 3"), 1) << console();

  RecorderDiscovery recorder(lan.lan_ns());
  FactoryDiscovery factory(lan.lan_ns());
  ASSERT_TRUE(factory.ready());
  lan.cable(true);
  std::string wired;
  ASSERT_TRUE(wait_until(
      [&] {
        wired = lan.camera_address();
        return !wired.empty();
      },
      120s))
      << console();
  // The cable's lease makes it the uplink; a few seconds, however busy the
  // machine (the state stays 3 throughout, so nothing else would save it).
  EXPECT_TRUE(wait_until(
      [&] {
        std::optional<network_param> p = camd::test::read_network_json(root);
        return p && wired == p->lan.ip && p->wlan.mode == E_NETWORK_MODE_WIRED;
      },
      20s))
      << console();
  EXPECT_EQ(console_count("state_callback : state --> 3"), 1) << "no new state was reported";
  EXPECT_TRUE(wait_until([&] { return lan.camera_address("ra0").empty(); }, 60s)) << "the station has ended";

  // The recorder's discovery answers from the cable's address; its reply
  // carries the Wi-Fi address, which the camera no longer has.
  std::optional<RecorderDiscovery::Reply> seen;
  EXPECT_TRUE(wait_until(
      [&] {
        seen = recorder.ask(wired);
        return seen && seen->from == wired && std::string(seen->texts.ip).empty();
      },
      20s))
      << (seen ? seen->from + " " + seen->texts.ip : "no reply") << " (had " << wlan << ")\n"
      << console();
  // The factory tool's discovery answers on the cable with its address.
  std::optional<factory_client::discovery_reply> found;
  EXPECT_TRUE(wait_until(
      [&] {
        found = factory.ask();
        return found && std::string(found->packet.eth_ip) == wired && found->destination == "192.168.1.255";
      },
      30s))
      << (found ? std::string(found->packet.eth_ip) + " to " + found->destination : "no reply") << "\n"
      << console();
  const std::optional<network_param> stored = camd::test::read_network_json(root);
  ASSERT_TRUE(stored.has_value());
  EXPECT_STRNE(stored->wlan.ip, wlan.c_str()) << "an address no interface has";

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  int status = 0;
  EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 20s));
}

// A wired camera on a LAN without a gateway whose cable comes up only after
// start-up: the factory tool's discovery answers on eth0 with its address
// (broadcast on the LAN, which needs no default route).
TEST_F(NetworkE2E, FactoryDiscoveryAnswersOnALanWithoutAGatewayWhenTheCableComesUpLate) {
  root.write("/mnt/config/json/app.json", R"({"capset":{"network_capset":{"type":1,"net_tools":1}}})");
  root.write("/mnt/config/json/facture.json", R"({"conf":{"enable":1}})");
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  ASSERT_EQ(camd::test::command_status("'" + lan.script() + "' gateway " + lan.id() + " '" + root.path() + "' off"), 0);
  lan.cable(false);
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()});
  // Started without a link: the uplink selection has settled on the station.
  ASSERT_TRUE(wait_until([&] { return console_count("mode_callback : mode--> 3") == 1; }, 120s)) << console();

  FactoryDiscovery factory(lan.lan_ns());
  ASSERT_TRUE(factory.ready());
  lan.cable(true);
  std::string wired;
  ASSERT_TRUE(wait_until(
      [&] {
        wired = lan.camera_address();
        return !wired.empty();
      },
      120s))
      << console();
  EXPECT_EQ(camd::test::command_output("ip -n " + lan.camera_ns() + " route show default"), "")
      << "the LAN has no gateway";
  std::optional<factory_client::discovery_reply> found;
  EXPECT_TRUE(wait_until(
      [&] {
        found = factory.ask();
        return found && std::string(found->packet.eth_ip) == wired;
      },
      60s))
      << console();
  if (found) {
    EXPECT_EQ(found->destination, "192.168.1.255");
    EXPECT_EQ(found->length, DISCOVERY_PACKET_LEN);
  }

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  int status = 0;
  EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 20s));
}

}  // namespace
