// Recorder discovery: the request rule and the reply's layout, and the
// service on UDP port 10001 inside a network namespace of the test's own
// (loopback and a LAN interface whose far end lies in the same namespace),
// asked by the recorder simulator's requester.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "discovery_client.h"
#include "discovery_msg.h"
#include "log_capture.h"
#include "network_cmd.h"
#include "nvr_discovery.h"
#include "sdk_cmd.h"
#include "temp_root.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Waits of the test: a loaded machine may be slow to answer.
constexpr auto kReplyWait = 20s;

Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes request() {
  auto r = discovery_request();
  return Bytes(r.begin(), r.end());
}

network_base_info g_info{};

int fake_base_info(int, void *arg) {
  *static_cast<network_base_info *>(arg) = g_info;
  return 0;
}

void set_wifi(const char *ip, const char *mac) {
  g_info = {};
  std::snprintf(g_info.wlan_ip, sizeof(g_info.wlan_ip), "%s", ip);
  std::snprintf(g_info.wlan_mac, sizeof(g_info.wlan_mac), "%s", mac);
  std::snprintf(g_info.lan_ip, sizeof(g_info.lan_ip), "10.9.9.9");
}

TEST(DiscoveryMessages, OnlyTheRequestIsAnswered) {
  Bytes big = request();
  big.resize(DISCOVERY_RECV_MAX, 0xEE);
  struct Case {
    const char *what;
    Bytes datagram;
    bool request;
  };
  const Case cases[] = {
      {"request", request(), true},
      {"request with more behind", big, true},
      {"a reply's command", bytes(std::string("QORC\x01\x10\x00\x00", 8)), false},
      {"magic alone", bytes("QORC"), false},
      {"seven bytes", bytes(std::string("QORC\x00\x10\x00", 7)), false},
      {"other magic", bytes(std::string("QORD\x00\x10\x00\x00", 8)), false},
      {"empty", {}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(discovery_is_request(c.datagram.data(), c.datagram.size()), c.request) << c.what;
  // Nothing past the length is read: the magic alone in a buffer that holds a
  // whole request behind it is still not one.
  Bytes whole = request();
  EXPECT_FALSE(discovery_is_request(whole.data(), 4));
}

TEST(DiscoveryMessages, ReplyCarriesTheWifiTextsCutTo15Characters) {
  struct Case {
    const char *ip, *mac;
    const char *want_ip, *want_mac;
  };
  const Case cases[] = {
      {"192.168.1.5", "aa:bb:cc:dd:ee:ff", "192.168.1.5", "aa:bb:cc:dd:ee:"},
      {"", "", "", ""},
      {"123.123.123.123", "0123456789abcdef", "123.123.123.123", "0123456789abcde"},
  };
  for (const Case &c : cases) {
    set_wifi(c.ip, c.mac);
    auto r = discovery_reply(g_info);
    ASSERT_EQ(r.size(), 40u);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 8), bytes(std::string("QORC\x01\x10\x00\x00", 8)));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.data()) + 8), c.want_ip);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.data()) + 24), c.want_mac);
    EXPECT_EQ(r[23], 0);
    EXPECT_EQ(r[39], 0);
    discovery_reply_texts t{};
    ASSERT_TRUE(discovery_reply_read(r.data(), r.size(), &t));
    EXPECT_STREQ(t.ip, c.want_ip);
  }
  // Fields filled to their end without a terminator are still cut.
  std::memset(g_info.wlan_ip, '7', sizeof(g_info.wlan_ip));
  auto r = discovery_reply(g_info);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.data()) + 8), std::string(15, '7'));
}

class DiscoveryService : public RootTest {
 protected:
  void SetUp() override {
    // A LAN interface with a default route gives the broadcast its way out;
    // the namespace keeps it from the machine's own networks.
    if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace";
    ASSERT_EQ(std::system("ip link set lo up && ip link add lan0 type veth peer name lan1 && "
                          "ip addr add 192.168.7.2/24 broadcast + dev lan0 && ip link set lan1 up && "
                          "ip link set lan0 up && ip route add default via 192.168.7.1 dev lan0"),
              0);
    sdk_cmd_register(SDK_CMD_NETWORK_BASE_INFO_GET, fake_base_info, 1);
    set_wifi("192.168.1.5", "02:11:22:33:44:55");
    log_ = std::make_unique<LogCapture>(root);
  }
  void TearDown() override {
    NVR_Disconvery_Stop();
    log_.reset();
  }
  std::unique_ptr<LogCapture> log_;
};

TEST_F(DiscoveryService, RequestIsAnsweredToTheRequesterAndAsBroadcast) {
  ASSERT_EQ(NVR_Disconvery_Start(), 0);
  recsim::DiscoveryRequester req;
  ASSERT_FALSE(req.error().has_value()) << *req.error();
  ASSERT_FALSE(req.send_request("127.0.0.1").has_value());
  auto replies = req.collect(2, kReplyWait);
  ASSERT_EQ(replies.size(), 2u);
  std::vector<std::string> to = {replies[0].to, replies[1].to};
  std::sort(to.begin(), to.end());
  EXPECT_EQ(to, (std::vector<std::string>{"127.0.0.1", "255.255.255.255"}));
  for (const auto &r : replies) {
    EXPECT_EQ(r.ip, "192.168.1.5");
    EXPECT_EQ(r.mac, "02:11:22:33:44:");
  }
  EXPECT_TRUE(log_->contains("start discovery service success, socket:"));
  EXPECT_TRUE(log_->contains("Start listen discovery port"));
  EXPECT_TRUE(log_->contains("Discovery port recv data, len:8, remoteIp:127.0.0.1"));
  EXPECT_TRUE(log_->contains("start NVR_Disconvery_GetInfo ...."));
  // Logged after both sends.
  EXPECT_TRUE(wait_until([&] { return log_->count("end NVR_Disconvery_GetInfo ....") == 1; }, kReplyWait));
}

TEST_F(DiscoveryService, OtherDatagramsGetNoAnswerAndLongOnesAreReadAs1024Bytes) {
  ASSERT_EQ(NVR_Disconvery_Start(), 0);
  Bytes long_request = request();
  long_request.resize(2000, 0x5A);
  struct Case {
    const char *what;
    Bytes datagram;
    bool answered;
    const char *log;
  };
  // The magic alone follows a long request: nothing of that is read again.
  const Case cases[] = {
      {"a reply", bytes(std::string("QORC\x01\x10\x00\x00", 8)), false, "len:8,"},
      {"2000 bytes", long_request, true, "len:1024,"},
      {"the magic alone", bytes("QORC"), false, "len:4,"},
      {"empty", {}, false, nullptr},
  };
  for (const Case &c : cases) {
    // Each datagram is followed by a request: its two replies come after any
    // answer to the datagram.
    recsim::DiscoveryRequester req;
    ASSERT_FALSE(req.send("127.0.0.1", c.datagram).has_value()) << c.what;
    ASSERT_FALSE(req.send_request("127.0.0.1").has_value());
    size_t want = c.answered ? 4 : 2;
    auto replies = req.collect(want, kReplyWait);
    auto more = req.collect(1, 300ms);
    EXPECT_EQ(replies.size() + more.size(), want) << c.what;
    if (c.log != nullptr) {
      EXPECT_TRUE(log_->contains(c.log)) << c.what;
    }
  }
  EXPECT_EQ(log_->count("Discovery port recv data"), 7);
}

TEST_F(DiscoveryService, WithoutWifiAddressTheIpIsEmpty) {
  set_wifi("", "02:11:22:33:44:55");
  ASSERT_EQ(NVR_Disconvery_Start(), 0);
  recsim::DiscoveryRequester req;
  ASSERT_FALSE(req.send_request("192.168.7.2").has_value());
  auto replies = req.collect(2, kReplyWait);
  ASSERT_EQ(replies.size(), 2u);
  for (const auto &r : replies) EXPECT_EQ(r.ip, "");
  EXPECT_TRUE(log_->contains("remoteIp:192.168.7.2"));
}

TEST_F(DiscoveryService, PortTakenIsLoggedAndNothingRuns) {
  int other = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(NVR_DISCOVERY_PORT);
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
  EXPECT_EQ(NVR_Disconvery_Start(), -1);
  EXPECT_TRUE(log_->contains("bind fail"));
  EXPECT_FALSE(log_->contains("Start listen discovery port"));
  close(other);
  // Free again: the service starts.
  EXPECT_EQ(NVR_Disconvery_Start(), 0);
}

}  // namespace
}  // namespace camd::test
