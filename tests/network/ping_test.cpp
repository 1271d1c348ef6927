// Ping statistics against the loopback address of a network namespace made
// for the test: the kernel there answers (or, told to, ignores) the echo
// requests; a second raw socket plays the foreign ICMP traffic.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "log_capture.h"
#include "network_ping.h"
#include "network_test_support.h"
#include "temp_root.h"

namespace {

using camd::test::expect_plausible;
using camd::test::LogCapture;
using camd::test::RootTest;
using std::chrono::steady_clock;

class PingTest : public RootTest {
 protected:
  void SetUp() override {
    // The test's own namespace: only its loopback exists.
    if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0)
      GTEST_SKIP() << "no network namespace can be made here";
  }
  static network_ping_stat request(int count, const char *host) {
    network_ping_stat st{};
    st.count = count;
    std::strncpy(st.host, host, sizeof st.host - 1);
    return st;
  }
  LogCapture log{root};
};

TEST_F(PingTest, FourAnsweredRequestsOneSecondApart) {
  network_ping_stat st = request(4, "127.0.0.1");
  const auto begin = steady_clock::now();
  ASSERT_EQ(network_ping_rate_get(&st), 0) << log.text();
  EXPECT_GE(steady_clock::now() - begin, std::chrono::seconds(3));
  expect_plausible(st);
  EXPECT_TRUE(log.contains("PING 127.0.0.1(127.0.0.1):56 bytes of data."));
  for (int seq = 1; seq <= 4; ++seq)
    EXPECT_TRUE(log.contains("icmp_seq=" + std::to_string(seq) + " ttl=64")) << seq << log.text();
  EXPECT_FALSE(log.contains("icmp_seq=5"));
  EXPECT_TRUE(log.contains("4 packets transmitted,4 received,0% packet loss"));
  EXPECT_TRUE(log.contains("rtt min/avg/max/mdev = "));
}

// Echo replies of other identifiers, other ICMP types and a reply that
// carries this measurement's identifier and a sequence number but not the
// send time of its request (a late reply of an earlier measurement) arrive
// all through the measurement.
TEST_F(PingTest, ForeignPacketsNeitherEndNorStallAMeasurement) {
  std::atomic<bool> stop{false};
  std::thread noise([&stop] {
    const int s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const uint16_t own = static_cast<uint16_t>(getpid());
    const struct {
      uint8_t type;
      uint16_t id;
    } kinds[] = {{ICMP_ECHOREPLY, static_cast<uint16_t>(own + 1)}, {ICMP_TIMESTAMPREPLY, own}, {ICMP_ECHOREPLY, own}};
    for (int round = 0; !stop; ++round) {
      for (const auto &k : kinds) {
        uint8_t pkt[64] = {};
        pkt[0] = k.type;
        std::memcpy(pkt + 4, &k.id, 2);
        const uint16_t seq = static_cast<uint16_t>(1 + round % 4);
        std::memcpy(pkt + 6, &seq, 2);
        const uint32_t stale = 12345;  // a send time no request of this measurement carries
        std::memcpy(pkt + 8, &stale, 4);
        const uint16_t sum = network_ping_checksum(pkt, sizeof pkt);
        std::memcpy(pkt + 2, &sum, 2);
        sendto(s, pkt, sizeof pkt, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    close(s);
  });
  network_ping_stat st = request(4, "127.0.0.1");
  const int ret = network_ping_rate_get(&st);
  stop = true;
  noise.join();
  ASSERT_EQ(ret, 0) << log.text();
  expect_plausible(st);
  EXPECT_TRUE(log.contains("4 packets transmitted,4 received,0% packet loss")) << log.text();
  EXPECT_FALSE(log.contains("recv_packet timeout 1s")) << log.text();
}

// Echo answers stop after the second reply and come back once a request has
// gone unanswered: the lost replies are counted and the measurement goes on
// to its last request.
TEST_F(PingTest, LostRepliesAreCountedAndTheMeasurementGoesOn) {
  std::atomic<bool> stop{false};
  std::thread answers([this, &stop] {
    while (!stop && !log.contains("icmp_seq=2 ")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stop) return;
    std::system("sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    while (!stop && !log.contains("recv_packet timeout 1s")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::system("sysctl -qw net.ipv4.icmp_echo_ignore_all=0");
  });
  network_ping_stat st = request(6, "127.0.0.1");
  const int ret = network_ping_rate_get(&st);
  stop = true;
  answers.join();
  ASSERT_EQ(ret, 0) << log.text();
  const int lost = log.count("recv_packet timeout 1s");
  ASSERT_GE(lost, 1) << log.text();
  EXPECT_LT(lost, 6);
  EXPECT_TRUE(log.contains("6 packets transmitted," + std::to_string(6 - lost) + " received")) << log.text();
  EXPECT_EQ(st.loss, lost * 100 / 6);
  EXPECT_LE(st.min, st.avg);
  EXPECT_LE(st.avg, st.max);
  EXPECT_TRUE(log.contains("icmp_seq=6 ")) << "the requests after the loss are answered" << log.text();
}

TEST_F(PingTest, SilentHostTimesOutAfterTenSeconds) {
  ASSERT_EQ(std::system("sysctl -qw net.ipv4.icmp_echo_ignore_all=1"), 0);
  network_ping_stat st = request(4, "127.0.0.1");
  st.loss = 77;
  EXPECT_EQ(network_ping_rate_get(&st), -1);
  EXPECT_EQ(st.loss, 77) << "no statistics after a failure";
  EXPECT_GE(log.count("recv_packet timeout 1s"), 10);
  EXPECT_TRUE(log.contains("ping 127.0.0.1 timeout 10s"));
}

TEST_F(PingTest, UnresolvableNameFailsBeforeAnyRequest) {
  network_ping_stat st = request(4, "no-such-host.invalid");
  const auto begin = steady_clock::now();
  EXPECT_EQ(network_ping_rate_get(&st), -1);
  EXPECT_LT(steady_clock::now() - begin, std::chrono::seconds(30));
  EXPECT_TRUE(log.contains("gethostbyname error"));
  EXPECT_FALSE(log.contains("PING "));
}

TEST_F(PingTest, MeasurementsInARowAreIndependent) {
  for (int round = 0; round < 2; ++round) {
    network_ping_stat st = request(2, "127.0.0.1");
    ASSERT_EQ(network_ping_rate_get(&st), 0) << round;
    expect_plausible(st);
  }
  EXPECT_EQ(log.count("icmp_seq=1 "), 2) << log.text();
  EXPECT_EQ(log.count("2 packets transmitted,2 received,0% packet loss"), 2);
}

}  // namespace
