// 2014 answers at once and the ADC report thread repeats the reading every
// second on the same connection until 2018.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "facture_ops.h"
#include "facture_requests.h"
#include "reply_items.h"

namespace {

using factory_test::Items;
using factory_test::names_of;
using factory_test::value_of;
using Names = std::vector<std::string>;

std::atomic<int> g_reading{100};
std::atomic<int> g_fail{0};

int adc(TlibSession *, char *out, int size) {
  if (g_fail.load()) return 0;
  std::snprintf(out, static_cast<size_t>(size), "%d", g_reading.load());
  return 1;
}

class AdcReport : public ::testing::Test {
 protected:
  AdcReport() {
    ops = *g_pSetupCallBack;
    ops.OnGetADCValue = adc;
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  }
  ~AdcReport() override {
    facture_adc_report_stop(-1);
    close(fds[0]);
    close(fds[1]);
  }

  Items request(int sub_command, const std::string &client = "") {
    std::vector<char> buf(FACTURE_TLIB_RECV_BUF);
    const std::string m = factory_test::transfer_request(sub_command, {});
    std::memcpy(buf.data(), m.data(), m.size());
    ProtoMsg msg{buf.data(), 0, FACTURE_TLIB_RECV_BUF};
    TlibSession session{fds[0], &ops};
    result = facture_request_find(sub_command)(&session, &msg, client.data(), static_cast<int>(client.size()));
    return factory_test::items_of(buf.data(), msg.len);
  }

  // The next whole message the far end receives within timeout_ms; empty
  // items when none comes.
  Items next_report(int timeout_ms) {
    pollfd p{fds[1], POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return {};
    char head[PROTO_HEAD_LEN];
    if (recv(fds[1], head, sizeof head, MSG_WAITALL) != PROTO_HEAD_LEN) return {};
    const int body = PROTO_GetPackDataLen(head);
    std::string message(head, sizeof head);
    message.resize(sizeof head + static_cast<size_t>(body));
    if (recv(fds[1], message.data() + sizeof head, static_cast<size_t>(body), MSG_WAITALL) != body) return {};
    EXPECT_EQ(factory_test::command_of(message.data()), PROTOCOL_REPLYTRANSFER);
    return factory_test::items_of(message.data(), static_cast<int>(message.size()));
  }

  TlibOps ops{};
  int fds[2] = {-1, -1};
  int result = -1;
};

TEST_F(AdcReport, RepeatsTheReadingEverySecondUntilStopped) {
  Items first = request(2014, "tool-A");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(names_of(first), (Names{"Client", "Command_Param", "AdcValue", "Ret"}));
  EXPECT_EQ(value_of(first, "Command_Param"), "2015");
  EXPECT_EQ(value_of(first, "AdcValue"), "100");
  EXPECT_EQ(value_of(first, "Ret"), "1");

  // Generous waits: the period is a second, the machine may be busy.
  g_reading = 321;
  Items report = next_report(10000);
  EXPECT_EQ(names_of(report), (Names{"Client", "Command_Param", "AdcValue", "Ret"}));
  EXPECT_EQ(value_of(report, "Client"), "tool-A");
  EXPECT_EQ(value_of(report, "AdcValue"), "321");
  g_fail = 1;
  for (int i = 0; i < 3 && value_of(report, "Ret") != "0"; i++) report = next_report(10000);
  EXPECT_EQ(names_of(report), (Names{"Client", "Command_Param", "Ret"}));
  EXPECT_EQ(value_of(report, "Ret"), "0");

  Items stop = request(2018);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(names_of(stop), (Names{"Command_Param", "Ret"}));
  EXPECT_EQ(value_of(stop, "Command_Param"), "2015");  // the start's code
  EXPECT_EQ(value_of(stop, "Ret"), "1");
  // The thread has ended when 2018 returns: what is on the wire now is all.
  while (!next_report(0).empty()) {
  }
  EXPECT_TRUE(next_report(1500).empty());
}

TEST_F(AdcReport, EndsWithItsConnectionOnly) {
  request(2014);
  ASSERT_EQ(result, 1);
  facture_adc_report_stop(fds[0] + 100);  // another connection ended
  EXPECT_FALSE(next_report(10000).empty());
  facture_adc_report_stop(fds[0]);
  while (!next_report(0).empty()) {
  }
  EXPECT_TRUE(next_report(1500).empty());
}

TEST_F(AdcReport, ASecondStartTakesTheThreadOver) {
  request(2014, "first");
  request(2014, "second");
  ASSERT_EQ(result, 1);
  for (int i = 0; i < 3; i++) EXPECT_EQ(value_of(next_report(10000), "Client"), "second");
}

TEST_F(AdcReport, EndsWhenItsConnectionCannotBeWritten) {
  request(2014);
  ASSERT_EQ(result, 1);
  close(fds[1]);
  fds[1] = -1;
  // The thread's send fails and it ends on its own; a later stop still works.
  sleep(2);
  facture_adc_report_stop(-1);
}

}  // namespace
