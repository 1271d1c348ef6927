// LAN discovery in a network namespace of the test's own: requests to UDP 8628
// and the record broadcast to 8629 on the active interface.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "discovery.h"
#include "discovery_client.h"
#include "discovery_packet.h"
#include "factory_rig.h"
#include "temp_root.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using camd::test::RootTest;
using factory_client::discovery_request;

// Checks the camera's discovery service from a LAN client's side, with its device, ability and
// network records faked. The fixture sets up a wired and a WiFi interface and two client sockets;
// a test adjusts the fakes, starts the service and sends requests through ask, which gives back
// the next reply or nothing when its wait runs out. What a test changes before start is seen by
// the service's init, what it changes later only by the requests that follow. One test feeds the
// datagram handler directly before the thread runs, and the last checks the MAC conversion without
// any network.
constexpr const char *kWiredAddress = "10.9.0.2";
constexpr const char *kWifiAddress = "10.9.1.2";

// Both texts must fit their fields with the terminator, as strcpy checks no length; the rest of
// the struct stays zero.
FactureSearchConf search_conf(const char *user, const char *pwd) {
  FactureSearchConf c{};
  std::strcpy(c.username, user);
  std::strcpy(c.userpwd, pwd);
  return c;
}

class DiscoveryTest : public RootTest {
 protected:
  void SetUp() override {
    // A skip leaves SetUp here, but gtest still calls TearDown: the stop and exit calls then run
    // without an init, and both sockets are still -1 and are not closed.
    if (!factory_test::enter_private_net({{"eth0", "10.9.0.2/24"}, {"ra0", "10.9.1.2/24"}}))
      GTEST_SKIP() << "no network namespace";
    // The fakes must be in place before a test calls facture_DiscoveryInit, which already depends
    // on the device record.
    fake.install();
    listener = factory_client::discovery_listen();
    // ask sends on this socket and reads replies from the listener only.
    sender = factory_client::discovery_listen();
    ASSERT_GE(listener, 0);
    ASSERT_GE(sender, 0);
  }
  void TearDown() override {
    facture_DiscoveryStop();
    facture_DiscoveryExit();
    if (listener >= 0) ::close(listener);
    if (sender >= 0) ::close(sender);
  }
  // A failed assertion in here ends only this helper, not the calling test, which goes on to its
  // first request.
  void start(const FactureSearchConf &conf = search_conf("admin", "kovrin584")) {
    ASSERT_EQ(facture_DiscoveryInit(&conf), 1);
    run_thread();
  }
  // Starts the thread and waits until it listens.
  void run_thread() {
    ASSERT_EQ(facture_DiscoveryStart(), 1);
    // A datagram sent before the port is bound would be lost, and ask sends its request only once.
    ASSERT_TRUE(camd::test::wait_until([] { return factory_test::port_taken(SOCK_DGRAM, FACTURE_DISCOVERY_PORT); }, 10s));
  }
  // Sends bytes to the camera and waits for the next reply.
  std::optional<factory_client::discovery_reply> ask(const std::vector<uint8_t> &bytes,
                                                     std::chrono::milliseconds wait = 10s) {
    // Requests go to the wired address even when WiFi is the active link, so the interface of a
    // reply follows from the camera's network type and not from where the request came in.
    EXPECT_TRUE(factory_client::discovery_send(sender, kWiredAddress, bytes));
    return factory_client::discovery_wait(listener, wait);
  }
  factory_test::fake_modules fake;
  int listener = -1;
  int sender = -1;
};

TEST_F(DiscoveryTest, AShortGetIsAnsweredByTheWholeRecordOnTheWiredBroadcast) {
  start();
  auto r = ask(discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->length, DISCOVERY_PACKET_LEN);
  EXPECT_EQ(r->destination, "10.9.0.255");
  const DiscoveryPacket &p = r->packet;
  EXPECT_EQ(p.code, DISCOVERY_CODE_GET_REPLY);
  EXPECT_STREQ(p.text, "HuxGet");
  EXPECT_STREQ(p.model_name, "FAC-CAM-0123456789A");  // cut to its field
  EXPECT_STREQ(p.model_type, "IPC");
  EXPECT_STREQ(p.eth_ip, kWiredAddress);
  EXPECT_STREQ(p.netmask, "255.255.255.0");
  EXPECT_STREQ(p.dns, "8.8.8.8");
  const uint8_t eth_mac[6] = {0x00, 0x12, 0x41, 0x00, 0x00, 0xa1};
  const uint8_t wifi_mac[6] = {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5};
  EXPECT_EQ(std::memcmp(p.eth_mac, eth_mac, 6), 0);
  EXPECT_EQ(std::memcmp(p.wifi_mac, wifi_mac, 6), 0);
  EXPECT_STREQ(p.username, "admin");
  // The login password never goes out.
  for (char ch : p.userpwd) EXPECT_EQ(ch, 0);
  EXPECT_STREQ(p.firmware, "V1.2.3_sc2335");
  // Only the active link's address is filled in, and no WiFi address was taken before.
  EXPECT_STREQ(p.wifi_ip, "");
  EXPECT_EQ(p.eight, 8);
  EXPECT_GE(p.year, 2000);
  EXPECT_GE(p.month, 1);
  EXPECT_LE(p.month, 12);
  EXPECT_EQ(p.zero0, 0);
  EXPECT_EQ(p.zero1, 0);
  // Bytes that carry nothing are 0.
  const auto *bytes = reinterpret_cast<const uint8_t *>(&p);
  // The assertion stops at the first byte that is not 0, instead of reporting each one in the
  // range.
  for (size_t i = offsetof(DiscoveryPacket, reserved5); i < offsetof(DiscoveryPacket, zero0); i++)
    ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(DiscoveryTest, WiFiAndWiredFillTheirOwnAddressAndBroadcastOnTheirInterface) {
  // A get refreshes only the active link's address; the other keeps its value.
  struct {
    int32_t type;
    const char *lan_ip;
    const char *wlan_ip;
    const char *destination;
    const char *eth_ip;
    const char *wifi_ip;
  } cases[] = {
      {2, "10.9.0.77", kWifiAddress, "10.9.1.255", kWiredAddress, kWifiAddress},
      {0, kWiredAddress, "10.9.1.77", "10.9.0.255", kWiredAddress, kWifiAddress},
  };
  // Init on WiFi takes the WiFi address, then one get on the wired link takes the other, so both
  // are known before the cases run.
  std::strcpy(fake.net.wlan_ip, kWifiAddress);
  fake.net.type = 2;
  start();
  fake.net.type = 0;
  ASSERT_TRUE(ask(discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true)).has_value());
  for (const auto &c : cases) {
    fake.net.type = c.type;
    std::strcpy(fake.net.lan_ip, c.lan_ip);
    std::strcpy(fake.net.wlan_ip, c.wlan_ip);
    auto r = ask(discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, false));
    ASSERT_TRUE(r.has_value()) << c.type;
    EXPECT_EQ(r->destination, c.destination) << c.type;
    EXPECT_STREQ(r->packet.eth_ip, c.eth_ip) << c.type;
    EXPECT_STREQ(r->packet.wifi_ip, c.wifi_ip) << c.type;
  }
}

TEST_F(DiscoveryTest, ACameraOnWiFiAtInitBroadcastsOnRa0) {
  fake.net.type = 2;
  start();
  // No get comes before this request, so the WiFi address in the reply does not depend on a get's
  // refresh.
  auto r = ask(discovery_request(DISCOVERY_CODE_SET_INFO, DISCOVERY_TEXT_SET_INFO, false, "admin", "kovrin584"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->destination, "10.9.1.255");
  EXPECT_STREQ(r->packet.wifi_ip, kWifiAddress);
  EXPECT_STREQ(r->packet.eth_ip, "");
}

TEST_F(DiscoveryTest, SetInformationNeedsTheConfiguredNameAndPassword) {
  struct {
    const char *user;
    const char *pwd;
    int32_t code;
    const char *text;
  } cases[] = {
      {"maker", "s3cret", DISCOVERY_CODE_SET_ACCEPTED, "huxset succsuss"},
      {"maker", "kovrin584", DISCOVERY_CODE_SET_REFUSED, "Authentication failure"},
      {"admin", "s3cret", DISCOVERY_CODE_SET_REFUSED, "Authentication failure"},
      {"maker", "", DISCOVERY_CODE_SET_REFUSED, "Authentication failure"},
  };
  // The credentials differ from the fixture's defaults, so a default name or password must be
  // refused. Each refused case has just one of the two wrong.
  start(search_conf("maker", "s3cret"));
  for (const auto &c : cases) {
    auto r = ask(discovery_request(DISCOVERY_CODE_SET_INFO, DISCOVERY_TEXT_SET_INFO, false, c.user, c.pwd));
    ASSERT_TRUE(r.has_value()) << c.pwd;
    EXPECT_EQ(r->packet.code, c.code) << c.user << "/" << c.pwd;
    EXPECT_STREQ(r->packet.text, c.text) << c.user << "/" << c.pwd;
    // The password field stays blank whether the request was accepted or refused.
    for (char ch : r->packet.userpwd) EXPECT_EQ(ch, 0);
  }
}

TEST_F(DiscoveryTest, OnlyRecognisedRequestsAreAnswered) {
  start();
  std::vector<std::vector<uint8_t>> ignored = {
      std::vector<uint8_t>(100, 0),
      std::vector<uint8_t>(27, 0),
      discovery_request(DISCOVERY_CODE_GET, "HuxSetInfo", true),
      discovery_request(DISCOVERY_CODE_SET_INFO, DISCOVERY_TEXT_GET, false),
      discovery_request(103, DISCOVERY_TEXT_GET, true),
  };
  // A get padded to 100 bytes.
  ignored.push_back(discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true));
  // Code and text are still right, but 100 is neither of the valid lengths, 28 and 1088.
  ignored.back().resize(100);
  for (const auto &bytes : ignored) {
    // Silence can only be shown by waiting it out: six datagrams at 1.5 s take about 9 s.
    auto r = ask(bytes, 1500ms);
    EXPECT_FALSE(r.has_value()) << bytes.size() << " bytes";
  }
  // A good request is still answered, so the silence before it did not come from a thread that had
  // ended.
  EXPECT_TRUE(ask(discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true)).has_value());
}

TEST_F(DiscoveryTest, TheIdentityOfAnUnsetUidIsSentAsItIs) {
  std::strcpy(fake.device.uid, "FFFFFFFFFFFFFFFF");
  start();
  auto r = ask(discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true));
  ASSERT_TRUE(r.has_value());
  EXPECT_STREQ(r->packet.identity, "FFFFFFFFFFFFFFFF");
}

TEST_F(DiscoveryTest, AGetWithoutDeviceOrAbilityRecordIsNotAnswered) {
  start();
  // Failing the record after start shows that it is read again for each get, not just at init.
  fake.device_ret = -1;
  EXPECT_FALSE(ask(discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true), 1500ms).has_value());
  // The device record is back, so only the missing ability record can keep the next get
  // unanswered.
  fake.device_ret = 0;
  fake.ability_ret = -1;
  EXPECT_FALSE(ask(discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true), 1500ms).has_value());
}

TEST_F(DiscoveryTest, WithoutTheDeviceRecordAtInitNothingIsAnswered) {
  fake.device_ret = -1;
  FactureSearchConf conf = search_conf("admin", "kovrin584");
  EXPECT_EQ(facture_DiscoveryInit(&conf), 0);
  run_thread();
  // The record can be read again before the request, yet the failed init still keeps the service
  // silent.
  fake.device_ret = 0;
  EXPECT_FALSE(ask(discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, true), 1500ms).has_value());
}

// Random and mutated datagrams: nothing crashes and only the two requests,
// exactly formed, change the reply.
TEST_F(DiscoveryTest, RandomDatagramsAreIgnored) {
  FactureSearchConf conf = search_conf("admin", "kovrin584");
  ASSERT_EQ(facture_DiscoveryInit(&conf), 1);  // the handler alone, no thread
  // The fixed seed gives the same numbers on every run, so a failure can be repeated.
  std::mt19937 rng(8628);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const auto get = discovery_request(DISCOVERY_CODE_GET, DISCOVERY_TEXT_GET, false);
  const auto set = discovery_request(DISCOVERY_CODE_SET_INFO, DISCOVERY_TEXT_SET_INFO, false, "admin", "kovrin584");
  for (int n = 0; n < 3000; n++) {
    std::vector<uint8_t> d;
    switch (pick(0, 2)) {
      case 0:  // random bytes of a random or a valid length
        // Two of the three choices are valid lengths, so random contents also get past a length
        // check. The random length can be 0, which hands the handler an empty buffer.
        d.resize(static_cast<size_t>(std::vector<int>{pick(0, 4096), 28, 1088}[pick(0, 2)]));
        for (auto &b : d) b = static_cast<uint8_t>(pick(0, 255));
        break;
      default:  // a request with one to three bytes of its code or text changed
        d = pick(0, 1) == 0 ? get : set;
        if (pick(0, 1) == 0) d.resize(28);
        // XOR with 1 to 255 always changes the byte, but two rounds may hit the same one and
        // cancel out, so a datagram can end up unchanged.
        for (int k = pick(1, 3); k > 0; k--) d[static_cast<size_t>(pick(0, 27))] ^= static_cast<uint8_t>(pick(1, 255));
        break;
    }
    // The result is 1 whatever the datagram holds, so this loop shows that the handler gets
    // through them; that mutants stay unanswered is checked over the socket below.
    EXPECT_EQ(facture_SearchDataHandle(0, d.data(), static_cast<int>(d.size())), 1);
  }
  // Through the socket too: a handful of mutants, no answer.
  run_thread();
  for (int n = 0; n < 4; n++) {
    auto d = get;
    d[static_cast<size_t>(pick(4, 27))] ^= static_cast<uint8_t>(pick(1, 255));
    // The line above touches bytes 4 to 27 only, so nothing can undo this change in the code and
    // each mutant is sure to be invalid.
    d[0] ^= 0x40;
    EXPECT_FALSE(ask(d, 700ms).has_value());
  }
}

TEST(DiscoveryMac, HexTextBecomesSixBytes) {
  struct {
    const char *text;
    uint8_t mac[6];
  } cases[] = {
      {"0012410000A1", {0x00, 0x12, 0x41, 0x00, 0x00, 0xa1}},
      {"a0B1c2D3e4F5", {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5}},
      {"FFFFFFFFFFFF", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
      {"0012", {0x00, 0x12, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    // Filled with ones, so that the zeros expected after a short or empty text must have been
    // written by the conversion: "0012" gives 00 12 and four zeros.
    unsigned char out[6] = {1, 1, 1, 1, 1, 1};
    facture_HexStrToMac(c.text, out);
    EXPECT_EQ(std::memcmp(out, c.mac, 6), 0) << c.text;
  }
}

}  // namespace
