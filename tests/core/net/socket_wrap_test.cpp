// The socket wrapper on the loopback address only.
#include "socket_wrap.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temp_root.h"
#include "utils_log.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Exercises the socket wrapper with real sockets on loopback: options, bind and listen, accept,
// whole-buffer transfers, select, datagrams and sends to a closed peer. The fixture starts the
// logger, hands out listeners, connected pairs and bound UDP sockets, and closes whatever keep()
// recorded when the test ends. Sockets bind to port 0 and port_of() asks the kernel which port was
// given, so no fixed port has to be free. Log lines are checked by capturing stdout around a call.
uint16_t port_of(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
  return ntohs(a.sin_port);
}

// The logger on the console, and a connected TCP pair on loopback.
class SocketTest : public camd::test::RootTest {
 protected:
  // Several tests look for the wrapper's log lines on stdout, so the logger has to run before the
  // first socket call.
  void SetUp() override { utils_log_init("/tmp/system.log", 5, 5, 0, 0); }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT, so a test that stops early still gives its
    // descriptors back.
    for (int fd : fds_) close(fd);
    utils_log_uninit();
  }
  // Closes fd through the wrapper and forgets it.
  void drop(int fd) {
    // The number must leave the list before TearDown, which would otherwise close it a second
    // time, perhaps after the kernel has given it to another descriptor.
    fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    EXPECT_EQ(Socket_Close(fd), 1);
  }
  int keep(int fd) {
    // A failed open is returned but not recorded, so the call can wrap an open directly and the
    // test still sees the error.
    if (fd > 0) fds_.push_back(fd);
    return fd;
  }
  // Listener on 127.0.0.1 and an ephemeral port.
  int listener() {
    int s = keep(Socket_Open(0));
    EXPECT_EQ(Socket_Bind(s, "127.0.0.1", 0), 1);
    EXPECT_EQ(Socket_Listen(s, 4), 1);
    return s;
  }
  // *client and *server end of one connection.
  void connected(int *client, int *server) {
    int l = listener();
    *client = keep(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_of(l));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the handshake into the listen queue, so connect returns before accept
    // is called and one thread can do both. A failed ASSERT leaves only this function; the caller
    // goes on with its initial values.
    ASSERT_EQ(connect(*client, reinterpret_cast<sockaddr *>(&to), sizeof(to)), 0);
    ASSERT_EQ(Socket_Accept(l, nullptr, nullptr, server), 1);
    keep(*server);
  }
  int udp_bound() {
    int s = keep(Socket_Open(1));
    EXPECT_EQ(Socket_Bind(s, "127.0.0.1", 0), 1);
    return s;
  }
  static std::string console(const std::function<void()> &f) {
    // googletest allows one stdout capture at a time, so f must not start its own.
    CaptureStdout();
    f();
    return GetCapturedStdout();
  }

 private:
  std::vector<int> fds_;
};

TEST_F(SocketTest, OpenGivesCloseOnExecSocketsOfTheAskedType) {
  // 7 shows that any non-zero value, not just 1, asks for a datagram socket.
  for (int udp : {0, 1, 7}) {
    SCOPED_TRACE(udp);
    int s = keep(Socket_Open(udp));
    ASSERT_GT(s, 0);
    int type = 0;
    socklen_t n = sizeof(type);
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &n), 0);
    EXPECT_EQ(type, udp != 0 ? SOCK_DGRAM : SOCK_STREAM);
    EXPECT_TRUE(fcntl(s, F_GETFD) & FD_CLOEXEC);
  }
}

TEST_F(SocketTest, SetoptSetsEachOptionItKnows) {
  int tcp = keep(Socket_Open(0));
  int udp = keep(Socket_Open(1));
  const int one = 1;
  const int ttl = 7;
  // The kernel cuts a request to net.core.rmem_max or wmem_max before doubling it, so this size
  // has to stay within those limits; 65536 then reads back as 131072.
  const int buf = 65536;
  const timeval tv{3, 0};
  struct Case {
    int sock;
    int code;
    int level;
    int name;
    const void *value;
    int len;
  };
  const Case cases[] = {
      {tcp, SOCKET_OPT_RCVBUF, SOL_SOCKET, SO_RCVBUF, &buf, sizeof(buf)},
      {tcp, SOCKET_OPT_SNDBUF, SOL_SOCKET, SO_SNDBUF, &buf, sizeof(buf)},
      {tcp, SOCKET_OPT_RCVTIMEO, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)},
      {tcp, SOCKET_OPT_SNDTIMEO, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)},
      {tcp, SOCKET_OPT_REUSEADDR, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)},
      {tcp, SOCKET_OPT_NODELAY, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)},
      {udp, SOCKET_OPT_MULTICAST_TTL, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)},
      {udp, SOCKET_OPT_BROADCAST, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Socket_Setopt(c.sock, c.code, c.value, c.len), 1);
    if (c.name == SO_RCVTIMEO || c.name == SO_SNDTIMEO) {
      timeval got{};
      socklen_t n = sizeof(got);
      ASSERT_EQ(getsockopt(c.sock, c.level, c.name, &got, &n), 0);
      EXPECT_EQ(got.tv_sec, 3);
    } else {
      int got = 0;
      socklen_t n = sizeof(got);
      ASSERT_EQ(getsockopt(c.sock, c.level, c.name, &got, &n), 0);
      // The kernel doubles buffer sizes for its bookkeeping.
      EXPECT_EQ(got, c.name == SO_RCVBUF || c.name == SO_SNDBUF ? 2 * buf : *static_cast<const int *>(c.value));
    }
  }
}

TEST_F(SocketTest, SetoptFailuresNameTheirOptionAndUnknownCodesAreSilent) {
  int udp = keep(Socket_Open(1));
  const int one = 1;
  struct Case {
    int code;
    const char *word;
  };
  const Case cases[] = {
      {SOCKET_OPT_RCVBUF, "SO_RCVBUF"},     {SOCKET_OPT_RCVTIMEO, "SO_RCVTIMEO"},
      {SOCKET_OPT_SNDBUF, "SO_SNDBUF"},     {SOCKET_OPT_SNDTIMEO, "SO_SNDTIMEO"},
      {SOCKET_OPT_REUSEADDR, "SO_REUSEADDR"}, {SOCKET_OPT_NODELAY, "TCP_NODELAY"},
      {SOCKET_OPT_MULTICAST_TTL, "IP_MULTICAST_TTL"}, {SOCKET_OPT_BROADCAST, "SO_BROADCAST"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    int rc = -1;
    // The kernel refuses a zero length for these options, and TCP_NODELAY does not apply to a UDP
    // socket in the first place. The error number may differ between them, so the checks stop at
    // "errno[0x".
    const std::string out = console([&] { rc = Socket_Setopt(udp, c.code, &one, 0); });  // too short
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("!WARN [Socket_Setopt]["), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("]setsockopt(): ") + c.word + " errno[0x"), std::string::npos) << out;
  }
  int rc = -1;
  // A code that matches no option gives the same 0 as a refused one, but prints nothing.
  EXPECT_EQ(console([&] { rc = Socket_Setopt(udp, 300, &one, sizeof(one)); }), "");
  EXPECT_EQ(rc, 0);
}

TEST_F(SocketTest, BindAndListenFailuresAreLogged) {
  int a = keep(Socket_Open(0));
  ASSERT_EQ(Socket_Bind(a, "127.0.0.1", 0), 1);
  // The second socket needs the port the kernel really gave, as binding to 0 again would just get
  // another free one.
  const uint16_t port = port_of(a);
  ASSERT_EQ(Socket_Listen(a, 1), 1);
  int b = keep(Socket_Open(0));
  int rc = -1;
  std::string out = console([&] { rc = Socket_Bind(b, "127.0.0.1", port); });
  EXPECT_EQ(rc, 0);
  // 0x62 is 98, EADDRINUSE on Linux.
  const std::string in_use = "]nSocket=" + std::to_string(b) + ",bind [127.0.0.1:" + std::to_string(port) +
                             "] errno[0x62] error!";
  EXPECT_NE(out.find(in_use), std::string::npos) << out;
  // 300 does not fit in one octet, so the address is refused with EINVAL, 22 or 0x16. The socket
  // is still unbound after the failure above and can be used again.
  out = console([&] { rc = Socket_Bind(b, "300.1.2.3", 0); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("bind [300.1.2.3:0] errno[0x16] error!"), std::string::npos) << out;

  int u = keep(Socket_Open(1));
  // A UDP socket cannot listen: EOPNOTSUPP is 95, 0x5f.
  out = console([&] { rc = Socket_Listen(u, 1); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("]nSocket=" + std::to_string(u) + ",listen errno[0x5f] error!"), std::string::npos) << out;
}

TEST_F(SocketTest, AcceptWithoutAClientFailsQuietly) {
  int l = listener();
  // Without O_NONBLOCK the accept would wait for a client that never connects.
  fcntl(l, F_SETFL, fcntl(l, F_GETFL) | O_NONBLOCK);
  // The odd start value shows that a failed accept leaves the output alone.
  int out_sock = -5;
  int rc = -1;
  EXPECT_EQ(console([&] { rc = Socket_Accept(l, nullptr, nullptr, &out_sock); }), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out_sock, -5);
}

TEST_F(SocketTest, SendnAndRecvnMoveWholeBuffers) {
  int client = 0, server = 0;
  connected(&client, &server);
  // 1 MiB may not fit into the socket buffers, so a send on the receiving thread could block
  // before the first read. That is why the sender has its own thread.
  std::vector<uint8_t> data(1 << 20);
  // The pattern repeats only after 256 bytes, since 7 is odd, so lost or shifted pieces show up in
  // the comparison. Index 37 gives 259, stored as 3.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  std::thread sender([&] { EXPECT_EQ(Socket_Sendn(client, data.data(), int(data.size())), 1); });
  std::vector<uint8_t> got(data.size());
  int n = 0;
  EXPECT_EQ(Socket_Recvn(server, got.data(), int(got.size()), &n), 1);
  sender.join();
  EXPECT_EQ(n, int(data.size()));
  EXPECT_EQ(got, data);

  // Socket_Send2 answers with the number of bytes sent, where Socket_Sendn answers 1. The receive
  // below also shows that the count pointer may be null.
  std::thread sender2([&] { EXPECT_EQ(Socket_Send2(client, data.data(), int(data.size()), 0), int(data.size())); });
  EXPECT_EQ(Socket_Recvn(server, got.data(), int(got.size()), nullptr), 1);
  sender2.join();
  EXPECT_EQ(got, data);
}

TEST_F(SocketTest, RecvnFailsWhenThePeerClosesHalfWay) {
  int client = 0, server = 0;
  connected(&client, &server);
  char half[50] = {1};
  ASSERT_EQ(Socket_Sendn(client, half, sizeof(half)), 1);
  // The close ends the stream after the 50 bytes, so the receiver gets those first and then end of
  // file: result 0, with the count still 50.
  drop(client);
  char buf[100];
  int n = -1;
  EXPECT_EQ(Socket_Recvn(server, buf, sizeof(buf), &n), 0);
  EXPECT_EQ(n, 50);
  EXPECT_EQ(Socket_Recvn(server, nullptr, 10, &n), 0);
}

TEST_F(SocketTest, RecvnEndsEarlyAsASuccessWhenTheReadTimesOut) {
  int client = 0, server = 0;
  connected(&client, &server);
  const timeval tv{0, 100000};
  ASSERT_EQ(Socket_Setopt(server, SOCKET_OPT_RCVTIMEO, &tv, sizeof(tv)), 1);
  char half[50] = {1};
  ASSERT_EQ(Socket_Sendn(client, half, sizeof(half)), 1);
  char buf[100];
  int n = -1;
  // Unlike a closed peer, a time-out gives 1 with a short count, so a caller has to compare n with
  // the size it asked for.
  EXPECT_EQ(Socket_Recvn(server, buf, sizeof(buf), &n), 1);
  EXPECT_EQ(n, 50);
}

TEST_F(SocketTest, SelectReportsReadinessAndTimeOuts) {
  int client = 0, server = 0;
  connected(&client, &server);
  int ev = SOCKET_EV_READ;
  // The mask holds the wanted events going in and the ready ones coming out. A time-out is also a
  // success, and only the empty mask tells it apart.
  EXPECT_EQ(Socket_Select(server, &ev, 0, 0, 50000), 1);
  EXPECT_EQ(ev, 0);  // timed out
  ev = SOCKET_EV_WRITE;
  EXPECT_EQ(Socket_Select(server, &ev, 0, 1, 0), 1);
  EXPECT_EQ(ev, SOCKET_EV_WRITE);
  ASSERT_EQ(Socket_Sendn(client, "x", 1), 1);
  // Both events are asked for, but only the ready one comes back.
  ev = SOCKET_EV_READ | SOCKET_EV_ERROR;
  EXPECT_EQ(Socket_Select(server, &ev, 1, 0, 0), 1);
  EXPECT_EQ(ev, SOCKET_EV_READ);
  // An empty mask or a null pointer is an error, not a time-out, so the result is 0.
  ev = 0;
  EXPECT_EQ(Socket_Select(server, &ev, 0, 0, 0), 0);
  EXPECT_EQ(Socket_Select(server, nullptr, 0, 0, 0), 0);
  ev = SOCKET_EV_READ;
  EXPECT_EQ(Socket_Select(9999, &ev, 0, 0, 0), 0);  // not a descriptor

  // A socket numbered above select's 1024 works too.
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur > 1200) {
    // The copy refers to the same socket, whose byte "x" is still unread, so it must be readable
    // at once. A fixed fd_set has room for descriptors 0 to 1023 only.
    int high = keep(dup2(server, 1100));
    ASSERT_EQ(high, 1100);
    ev = SOCKET_EV_READ;
    EXPECT_EQ(Socket_Select(high, &ev, 0, 1, 0), 1);
    EXPECT_EQ(ev, SOCKET_EV_READ);
  }
}

TEST_F(SocketTest, DatagramsArriveWithTheirSenderPortAndLength) {
  int rx = udp_bound();
  int tx = udp_bound();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port_of(rx));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(sendto(tx, "hello", 5, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)), 5);
  char buf[64];
  uint16_t port = 0;
  int len = 0;
  EXPECT_EQ(Socket_Recvfrom(rx, buf, sizeof(buf), 0, &port, &len), 1);
  // The sender's port comes back in host byte order, as port_of() gives it.
  EXPECT_EQ(port, port_of(tx));
  EXPECT_EQ(len, 5);
  EXPECT_EQ(std::string(buf, 5), "hello");

  const timeval tv{0, 20000};
  ASSERT_EQ(Socket_Setopt(rx, SOCKET_OPT_RCVTIMEO, &tv, sizeof(tv)), 1);
  int rc = -1;
  // Nothing more was sent, so the read ends with EAGAIN, 11 or 0xb. Both output pointers may be
  // null.
  const std::string out = console([&] { rc = Socket_Recvfrom(rx, buf, sizeof(buf), 0, nullptr, nullptr); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("]UDP: errno[0xb]"), std::string::npos) << out;
}

TEST_F(SocketTest, Send2RefusesBadArguments) {
  int client = 0, server = 0;
  connected(&client, &server);
  struct Case {
    int sock;
    const void *data;
    int len;
  };
  // The last three rows use a connected socket, so only the data pointer or the length can be the
  // reason for the refusal. Descriptor 0 is refused like a negative one.
  const Case cases[] = {{0, "x", 1}, {-1, "x", 1}, {client, nullptr, 1}, {client, "x", 0}, {client, "x", -3}};
  for (const Case &c : cases) EXPECT_EQ(Socket_Send2(c.sock, c.data, c.len, 0), 0);
}

// Sending to a connection the peer has closed fails with a result, never
// with a SIGPIPE that ends the process.
TEST_F(SocketTest, SendingToAClosedPeerFailsWithoutKillingTheProcess) {
  struct Case {
    const char *name;
    std::function<int(int)> send;
    const char *line;
  };
  const char chunk[4096] = {0};
  const Case cases[] = {
      {"Send2", [&](int s) { return Socket_Send2(s, chunk, sizeof(chunk), 0); }, "netlib_send\n"},
      {"Sendn", [&](int s) { return Socket_Sendn(s, chunk, sizeof(chunk)); }, "]Send() errno[0x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int client = 0, server = 0;
    connected(&client, &server);
    drop(server);
    // Starting at 1 lets the loop run; it ends at the first 0, and 100 tries keep it finite. A
    // SIGPIPE would end the whole test program before any check could report it.
    int rc = 1;
    CaptureStdout();
    // The first sends may still be taken before the reset comes back.
    for (int i = 0; i < 100 && rc != 0; ++i) rc = c.send(client);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

}  // namespace
