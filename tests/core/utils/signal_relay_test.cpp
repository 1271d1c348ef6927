// The relay runs a signal's work on its own thread, hands signals that came
// in meanwhile to the work, and follows the last relay started for a signal.
#include "signal_relay.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <vector>

#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using camd::test::wait_until;

std::atomic<int> g_signo{0};
std::atomic<pthread_t> g_thread{};

void record(int signo) {
  // Stored before g_signo, because the test waits for g_signo and then reads g_thread; the other
  // way round it could read an unset thread.
  g_thread = pthread_self();
  g_signo = signo;
}

TEST(SignalRelay, WorkRunsOnTheRelayThread) {
  ASSERT_GE(camd::signal_relay_start({SIGUSR1}, record), 0);
  ASSERT_EQ(std::raise(SIGUSR1), 0);
  ASSERT_TRUE(wait_until([] { return g_signo.load() != 0; }, 10s));
  EXPECT_EQ(g_signo.load(), SIGUSR1);
  // raise sends the signal to the calling thread, so a different thread here shows that the work
  // was handed over.
  EXPECT_FALSE(pthread_equal(g_thread.load(), pthread_self()));
}

// Global because the work function is given only the signal number, yet needs the relay to take
// further signals from.
int g_relay = -1;
std::atomic<bool> g_in_work{false};
std::atomic<bool> g_go{false};
std::vector<int> g_taken;  // written by the work, read after g_done
std::atomic<bool> g_done{false};

void take_later(int signo) {
  g_taken.push_back(signo);
  // Tells the test that the work has begun, so that the signals it raises next arrive while the
  // work is held at g_go.
  g_in_work = true;
  while (!g_go) usleep(1000);
  while (const int more = camd::signal_relay_take(g_relay)) g_taken.push_back(more);
  g_done = true;
}

TEST(SignalRelay, SignalsArrivingDuringTheWorkWaitForIt) {
  g_relay = camd::signal_relay_start({SIGUSR2, SIGWINCH}, take_later);
  ASSERT_GE(g_relay, 0);
  ASSERT_EQ(std::raise(SIGUSR2), 0);
  ASSERT_TRUE(wait_until([] { return g_in_work.load(); }, 10s));
  ASSERT_EQ(std::raise(SIGWINCH), 0);
  ASSERT_EQ(std::raise(SIGUSR2), 0);
  g_go = true;
  ASSERT_TRUE(wait_until([] { return g_done.load(); }, 10s));
  // The first entry is the work's own argument; the other two were taken in order of arrival.
  EXPECT_EQ(g_taken, (std::vector<int>{SIGUSR2, SIGWINCH, SIGUSR2}));
}

std::atomic<int> g_first{0};
std::atomic<int> g_second{0};

TEST(SignalRelay, TheLastRelayStartedForASignalReceivesIt) {
  ASSERT_GE(camd::signal_relay_start({SIGURG}, [](int) { ++g_first; }), 0);
  ASSERT_GE(camd::signal_relay_start({SIGURG}, [](int) { ++g_second; }), 0);
  ASSERT_EQ(std::raise(SIGURG), 0);
  ASSERT_TRUE(wait_until([] { return g_second.load() == 1; }, 10s));
  // Gives a wrong delivery to the first relay time to show before its count is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(g_first.load(), 0);
}

}  // namespace
