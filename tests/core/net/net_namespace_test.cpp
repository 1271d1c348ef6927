// Interface queries and broadcasts on interfaces other than the host's
// loopback run in a network namespace of their own, made by a child process
// (root only): a veth pair v0/v1, v0 with 10.77.0.1/24 and its broadcast
// address, v1 up without an IPv4 address. Nothing leaves the namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "net_utils.h"
#include "socket_wrap.h"
#include "temp_root.h"

namespace {

using camd::test::RootTest;

std::string text(uint32_t addr) {
  char buf[INET_ADDRSTRLEN] = {0};
  in_addr a{addr};
  inet_ntop(AF_INET, &a, buf, sizeof(buf));
  return buf;
}

const char *ip_tool() {
  for (const char *p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return nullptr;
}

// Runs body in a child inside a new network namespace set up as above. The
// child's report: "" when every check held, "SKIP: why" when the namespace
// could not be made, otherwise the failed checks.
std::string in_namespace(const std::function<void(std::ostringstream &)> &body) {
  const char *ip = ip_tool();
  if (ip == nullptr) return "SKIP: no ip tool";
  int pipefd[2];
  if (pipe(pipefd) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    std::ostringstream report;
    if (unshare(CLONE_NEWNET) != 0) {
      report << "SKIP: unshare(CLONE_NEWNET) refused";
    } else {
      const std::string cmds[] = {
          "link set lo up",
          "link add v0 type veth peer name v1",
          "addr add 10.77.0.1/24 brd + dev v0",
          "link set v0 up",
          "link set v1 up",
          "-6 addr add fd00::1/64 dev v1 nodad",
          "route add default dev v0",
      };
      for (const std::string &c : cmds) {
        if (report.str().empty() && std::system((std::string(ip) + " " + c + " 2>/dev/null").c_str()) != 0) {
          report << "SKIP: ip " << c << " failed";
        }
      }
      if (report.str().empty()) body(report);
    }
    const std::string out = report.str();
    if (write(pipefd[1], out.data(), out.size()) < 0) _exit(2);
    _exit(0);
  }
  close(pipefd[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof(buf))) > 0) out.append(buf, size_t(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " child failed";
  return out;
}

#define CHECK_EQ_REPORT(report, a, b)                                                     \
  do {                                                                                    \
    auto va = (a);                                                                        \
    auto vb = (b);                                                                        \
    if (!(va == vb)) report << #a << " is " << va << ", expected " << vb << "\n";        \
  } while (0)

// A UDP socket on any address and port with the destination of each datagram
// reported; 2 s receive time-out.
int broadcast_receiver(uint16_t *port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  int one = 1;
  setsockopt(s, IPPROTO_IP, IP_PKTINFO, &one, sizeof(one));
  timeval tv{2, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a));
  socklen_t n = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
  *port = ntohs(a.sin_port);
  return s;
}

// Destination address of the next datagram on s, and its text in *body.
std::string next_destination(int s, std::string *body) {
  char data[64];
  char control[256];
  iovec iov{data, sizeof(data)};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t n = recvmsg(s, &msg, 0);
  if (n < 0) return "nothing received";
  body->assign(data, size_t(n));
  for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof(info));
      return text(info.ipi_addr.s_addr);
    }
  }
  return "no destination";
}

class NamespaceTest : public RootTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
  }
  void run(const std::function<void(std::ostringstream &)> &body) {
    const std::string report = in_namespace(body);
    if (report.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
  }
};

TEST_F(NamespaceTest, QueriesOfAnInterfaceWithAndWithoutAnAddress) {
  run([](std::ostringstream &r) {
    CHECK_EQ_REPORT(r, text(net_get_ip("v0")), std::string("10.77.0.1"));
    CHECK_EQ_REPORT(r, text(net_get_netmask("v0")), std::string("255.255.255.0"));
    CHECK_EQ_REPORT(r, text(net_get_bcast("v0")), std::string("10.77.0.255"));
    CHECK_EQ_REPORT(r, net_get_ip("v1"), NET_ADDR_NONE);
    CHECK_EQ_REPORT(r, net_get_netmask("v1"), NET_ADDR_NONE);
    CHECK_EQ_REPORT(r, net_get_bcast("v1"), NET_ADDR_NONE);
    char out[NET_ADDR_TEXT_LEN] = {0};
    // v1 has its global address and a link-local one; the link-local one is passed over.
    CHECK_EQ_REPORT(r, net_get_ipv6("v1", out, 0), AF_INET6);
    CHECK_EQ_REPORT(r, std::string(out), std::string("fd00::1"));
    CHECK_EQ_REPORT(r, net_get_ipv6("v0", out, 0), AF_INET);
    CHECK_EQ_REPORT(r, std::string(out), std::string("10.77.0.1"));
  });
}

TEST_F(NamespaceTest, SendtonBroadcastsOnTheInterfaceOrToAllOnes) {
  run([](std::ostringstream &r) {
    uint16_t port = 0;
    int rx = broadcast_receiver(&port);
    int tx = Socket_Open(1);
    const int one = 1;
    CHECK_EQ_REPORT(r, Socket_Setopt(tx, SOCKET_OPT_BROADCAST, &one, sizeof(one)), 1);
    struct Case {
      const char *ifname;
      const char *destination;
    };
    const Case cases[] = {{"v0", "10.77.0.255"}, {"v1", "255.255.255.255"}, {"nosuch0", "255.255.255.255"}};
    for (const Case &c : cases) {
      CHECK_EQ_REPORT(r, Socket_Sendton(tx, c.ifname, int(std::strlen(c.ifname)), c.ifname, port),
                      int(std::strlen(c.ifname)));
      // A broadcast is heard once through the loop back and once more from
      // the peer end of the pair: take copies until this one's.
      std::string body, dst;
      for (int i = 0; i < 3 && body != c.ifname; ++i) dst = next_destination(rx, &body);
      CHECK_EQ_REPORT(r, body, std::string(c.ifname));
      CHECK_EQ_REPORT(r, dst, std::string(c.destination));
    }
    // Without the broadcast option the send is refused.
    int plain = Socket_Open(1);
    CHECK_EQ_REPORT(r, Socket_Sendton(plain, "x", 1, "v0", port), 0);
    close(plain);
    close(tx);
    close(rx);
  });
}

}  // namespace
