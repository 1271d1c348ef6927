// Interface queries against the host's loopback interface and the device
// root's route table.
#include "net_utils.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "temp_root.h"

namespace {

using camd::test::RootTest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Checks the address queries on lo and on names that match no interface, and the gateway lookup on
// route tables written below the test root. Addresses come back as 32-bit values in network byte
// order, and text() turns them into dotted form so that a mismatch is readable. Printed lines are
// part of the expected behaviour, so calls that print run between CaptureStdout and
// GetCapturedStdout.
std::string text(uint32_t addr) {
  char buf[INET_ADDRSTRLEN] = {0};
  in_addr a{addr};
  inet_ntop(AF_INET, &a, buf, sizeof(buf));
  return buf;
}

class NetUtils : public RootTest {};

TEST_F(NetUtils, LoopbackAddressAndNetmask) {
  EXPECT_EQ(text(net_get_ip("lo")), "127.0.0.1");
  EXPECT_EQ(text(net_get_netmask("lo")), "255.0.0.0");
}

TEST_F(NetUtils, AMissingInterfaceAnswersNotAvailable) {
  struct Case {
    uint32_t (*query)(const char *);
    const char *line;
  };
  // The broadcast query is expected to stop at its netmask request, so its line names
  // SIOCGIFNETMASK just as the netmask query's does.
  const Case cases[] = {
      {net_get_ip, "net_get_ip: ioctl SIOCGIFADDR\n"},
      {net_get_netmask, "net_get_netmask: ioctl SIOCGIFNETMASK\n"},
      {net_get_bcast, "net_get_bcast: ioctl SIOCGIFNETMASK\n"},
  };
  // The long name is cut to 15 characters, and no interface has that name.
  for (const char *name : {"nosuch0", "lo_with_a_much_longer_name", static_cast<const char *>(nullptr)}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.line);
      CaptureStdout();
      EXPECT_EQ(c.query(name), NET_ADDR_NONE);
      EXPECT_EQ(GetCapturedStdout(), c.line);
    }
  }
}

TEST_F(NetUtils, LoopbackTextIsItsIpv4Address) {
  char out[NET_ADDR_TEXT_LEN] = "stale";
  EXPECT_EQ(net_get_ipv6("lo", out, 0), AF_INET);
  EXPECT_STREQ(out, "127.0.0.1");
  // The old text in the buffer shows that a failed query returns -1 without touching the caller's
  // output.
  char none[NET_ADDR_TEXT_LEN] = "stale";
  EXPECT_EQ(net_get_ipv6("nosuch0", none, 0), -1);
  EXPECT_STREQ(none, "stale");
}

class GatewayTest : public RootTest {};

TEST_F(GatewayTest, TheFirstRouteThatIsUpAndGoesThroughAGateway) {
  const std::string head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char *routes;
    const char *gateway;
  };
  // Addresses are the network-order word printed as hex on a little-endian machine: 0101A8C0 is
  // the bytes C0 A8 01 01, so 192.168.1.1. Flag 1 means up and 2 means gateway, so only 0003
  // qualifies.
  const Case cases[] = {
      // Only the local route (up, no gateway).
      {"wlan0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "0.0.0.0"},
      // A gateway route that is down does not count.
      {"wlan0\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "0.0.0.0"},
      {"wlan0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
       "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
       "eth0\t00000000\t010AA8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
       "192.168.1.1"},
      {"", "0.0.0.0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.routes);
    root.write("/proc/net/route", head + c.routes);
    CaptureStdout();
    EXPECT_EQ(text(net_get_gateway()), c.gateway);
    GetCapturedStdout();
  }
  // The last case left a table holding just the header.
  CaptureStdout();
  net_get_gateway();
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out, "");  // the header is skipped, the empty table prints nothing
}

TEST_F(GatewayTest, EveryScannedLineIsPrinted) {
  root.write("/proc/net/route",
             "Iface\tDestination\tGateway \tFlags\n"
             "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
             "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
             "eth0\t00000000\t010AA8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
  CaptureStdout();
  net_get_gateway();
  // Leading zeros are dropped, so 0001A8C0 prints as 1A8C0. The scan ends at the first match, so
  // eth0 is missing here.
  EXPECT_EQ(GetCapturedStdout(),
            "net_search_gateway:wlan0, 1A8C0, 0, 1\n"
            "net_search_gateway:wlan0, 0, 101A8C0, 3\n");
}

TEST_F(GatewayTest, NoRouteTableMeansNoGateway) {
  CaptureStdout();
  EXPECT_EQ(net_get_gateway(), 0u);
  EXPECT_EQ(GetCapturedStdout(), "open fail\nINET (IPv4) not configured in this system.\n");
}

}  // namespace
