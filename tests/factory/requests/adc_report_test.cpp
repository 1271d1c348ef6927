// 2014 answers at once and the ADC report thread repeats the reading every
// second on the same connection until 2018, or until that connection ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "facture_ops.h"
#include "tlib_fixture.h"

namespace {

using camd::factory::FactoryMessage;
using namespace std::chrono_literals;
using Names = std::vector<std::string>;

std::atomic<int> g_reading{100};
std::atomic<int> g_fail{0};

int adc(TlibSession *, char *out, int size) {
  if (g_fail.load()) return 0;
  std::snprintf(out, static_cast<size_t>(size), "%d", g_reading.load());
  return 1;
}

Names names(const FactoryMessage &m) {
  Names n;
  for (const auto &item : m.items) n.push_back(item.name);
  return n;
}

bool is_report(const FactoryMessage &m) { return m.command == 11 && m.get("Command_Param") == "2015"; }

class AdcReport : public camd::test::TlibServerTest {
 protected:
  void SetUp() override {
    TlibServerTest::SetUp();
    ops = *g_pSetupCallBack;  // the fixture's login check and stand-ins
    ops.OnGetADCValue = adc;
    g_pSetupCallBack = &ops;
  }
  TlibOps ops{};
};

TEST_F(AdcReport, RepeatsTheReadingEverySecondUntilStopped) {
  auto tool = logged_in_tool();
  auto first = tool->request(2014, {}, "tool-A", 10s);
  ASSERT_TRUE(first);
  EXPECT_EQ(names(*first), (Names{"Client", "Command_Param", "AdcValue", "Ret"}));
  EXPECT_EQ(first->get("Command_Param"), "2015");
  EXPECT_EQ(first->get("AdcValue"), "100");
  EXPECT_EQ(first->get("Ret"), "1");

  // Generous waits: the period is a second, the machine may be busy.
  g_reading = 321;
  auto report = tool->wait_for([](const FactoryMessage &m) { return is_report(m) && m.get("AdcValue") == "321"; }, 20s);
  ASSERT_TRUE(report);
  EXPECT_EQ(names(*report), (Names{"Client", "Command_Param", "AdcValue", "Ret"}));
  EXPECT_EQ(report->get("Client"), "tool-A");
  g_fail = 1;
  report = tool->wait_for([](const FactoryMessage &m) { return is_report(m) && m.get("Ret") == "0"; }, 20s);
  ASSERT_TRUE(report);
  EXPECT_EQ(names(*report), (Names{"Client", "Command_Param", "Ret"}));

  // The answer to 2018 also carries the start's code; once it has come, the
  // thread has ended: nothing more arrives.
  // Reports carry the "Client" of the start; the answer to 2018 has none.
  ASSERT_TRUE(tool->connection().send(FactoryMessage{10, {{"Command_Param", "2018"}}}));
  auto stop = tool->wait_for([](const FactoryMessage &m) { return is_report(m) && !m.find("Client"); }, 10s);
  ASSERT_TRUE(stop);
  EXPECT_EQ(names(*stop), (Names{"Command_Param", "Ret"}));
  EXPECT_EQ(stop->get("Command_Param"), "2015");
  EXPECT_EQ(stop->get("Ret"), "1");
  tool->pump(300ms);  // a report sent before the answer may still be on its way
  tool->take_kept();
  EXPECT_FALSE(tool->wait_for(is_report, 2500ms));
}

TEST_F(AdcReport, EndsWithItsConnectionAndServesTheNextTool) {
  auto a = logged_in_tool();
  auto b = logged_in_tool();
  ASSERT_TRUE(a->request(2014, {}, "a", 10s));
  ASSERT_TRUE(a->wait_for(is_report, 20s));
  b.reset();  // another tool leaving changes nothing
  ASSERT_TRUE(a->wait_for(is_report, 20s));
  a.reset();
  // A new start from another tool runs the thread for that tool.
  auto c = logged_in_tool();
  auto started = c->request(2014, {}, "c", 10s);
  ASSERT_TRUE(started);
  auto report = c->wait_for(is_report, 20s);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->get("Client"), "c");
}

TEST_F(AdcReport, ASecondStartTakesTheThreadOver) {
  auto tool = logged_in_tool();
  ASSERT_TRUE(tool->request(2014, {}, "first", 10s));
  ASSERT_TRUE(tool->connection().send(FactoryMessage{10, {{"Command_Param", "2014"}, {"Client", "second"}}}));
  // The second start's answer leaves after the first thread has ended: from
  // the first message for "second" on, every report is for it.
  ASSERT_TRUE(tool->wait_for([](const FactoryMessage &m) { return m.get("Client") == "second"; }, 20s));
  tool->take_kept();
  for (int i = 0; i < 2; i++) {
    auto report = tool->wait_for(is_report, 20s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->get("Client"), "second");
  }
}

}  // namespace
