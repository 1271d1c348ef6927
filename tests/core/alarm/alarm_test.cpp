/*
 * Drives the alarm module through its bus commands and judges it by return codes, captured console
 * lines and what the numbered Ear subscribers recorded. The fixture only puts the commands on the
 * bus, so the cases send INIT themselves, and queued events are delivered once START has run.
 * Delivery happens on another thread, which is why cases poll with wait_for before reading the
 * records. Those records are static and shared, and are cleared before each case.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "alarm_fixture.h"

namespace {

using camd::test::AlarmTest;
using camd::test::Ear;
using camd::test::Heard;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Names of this process's threads.
std::vector<std::string> thread_names() {
  // Each entry of /proc/self/task is a thread id whose comm file holds that thread's name. A
  // thread that ends between the listing and the open leaves an empty string in the result, which
  // matches no name looked for here.
  std::vector<std::string> names;
  DIR *d = opendir("/proc/self/task");
  if (d == nullptr) return names;
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(f, name);
    names.push_back(name);
  }
  closedir(d);
  return names;
}
bool has_thread(const std::string &name) {
  for (const auto &n : thread_names()) {
    if (n == name) return true;
  }
  return false;
}

TEST_F(AlarmTest, LifeCycleCommandsAlwaysAnswerZero) {
  struct Step {
    int code;
    const char *log;  // the line the step prints
  };
  // The order is part of the test, as each step depends on the state left by the one before. START
  // prints the same refusal before INIT and while running, whereas STOP and UNINIT can be repeated
  // and still report done.
  const Step steps[] = {
      {SDK_CMD_ALARM_START, "]alarm_handle_init first"},  // before init: refused, still 0
      {SDK_CMD_ALARM_INIT, "]alarm_handle_init done"},
      {SDK_CMD_ALARM_START, "]alarm_handle_start done"},
      {SDK_CMD_ALARM_START, "]alarm_handle_init first"},  // already running
      {SDK_CMD_ALARM_STOP, "]alarm_handle_stop done"},
      {SDK_CMD_ALARM_STOP, "]alarm_handle_stop done"},
      {SDK_CMD_ALARM_START, "]alarm_handle_start done"},
      {SDK_CMD_ALARM_UNINIT, "]alarm_handle_uninit done"},
      {SDK_CMD_ALARM_UNINIT, "]alarm_handle_uninit done"},
      {SDK_CMD_ALARM_INIT, "]alarm_handle_init done"},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.log);
    // Output is captured anew for each step, so a line printed by an earlier step cannot satisfy a
    // later one.
    CaptureStdout();
    EXPECT_EQ(send(s.code), 0);
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(s.log), std::string::npos) << out;
  }
}

TEST_F(AlarmTest, TheDispatchThreadIsNamedAndGoesAwayAtStop) {
  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  EXPECT_FALSE(has_thread("alarm_loop"));
  ASSERT_EQ(send(SDK_CMD_ALARM_START), 0);
  // Polled because the new thread may not yet carry its name when START returns. After STOP there
  // is no polling: the thread must be gone by the time the command answers.
  EXPECT_TRUE(wait_for([] { return has_thread("alarm_loop"); }));
  ASSERT_EQ(send(SDK_CMD_ALARM_STOP), 0);
  EXPECT_FALSE(has_thread("alarm_loop"));  // joined
}

TEST_F(AlarmTest, OnlyTheNineRowsAreOnTheBus) {
  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  int flag = 1;
  alarm_event last{};
  EXPECT_EQ(send(SDK_CMD_ALARM_PUSH_FLAG_SET, &flag), 0);
  EXPECT_EQ(send(SDK_CMD_ALARM_EVENT_LAST_GET, &last), 0);
  EXPECT_EQ(push(ALARM_EVENT_PIR), 0);
  EXPECT_EQ(send(0x409), -1);  // not a row of the module
  CaptureStdout();
  // Called directly, the module's handler answers 0 to an unknown code and only logs it in decimal
  // (0x409 is 1033). The -1 above therefore comes from the bus, which has no such row.
  EXPECT_EQ(alarm_cmd_impl(0x409, nullptr), 0);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("[alarm_cmd_impl]["), std::string::npos) << out;
  EXPECT_NE(out.find("]unknow cmd:1033\n"), std::string::npos) << out;
}

TEST_F(AlarmTest, CommandsThatNeedAnArgumentRefuseNone) {
  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  for (int code : {SDK_CMD_ALARM_CB_REGISTER, SDK_CMD_ALARM_CB_UNREGISTER, SDK_CMD_ALARM_EVENT_PUSH,
                   SDK_CMD_ALARM_EVENT_LAST_GET, SDK_CMD_ALARM_PUSH_FLAG_SET}) {
    SCOPED_TRACE(code);
    // INIT has already succeeded, so the -1 is due to the null argument and not to the module's
    // state.
    EXPECT_EQ(send(code, nullptr), -1);
  }
}

TEST_F(AlarmTest, PushesBeforeInitAndWithPushesOffAreNotDelivered) {
  CaptureStdout();
  EXPECT_EQ(push(ALARM_EVENT_MOTION), -1);
  EXPECT_EQ(subscribe("NVR", Ear::cb<0>, ALARM_FILTER_ALL), -1);
  EXPECT_EQ(unsubscribe("NVR"), -1);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("]alarm state error"), std::string::npos) << out;

  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  ASSERT_EQ(subscribe("NVR", Ear::cb<0>, ALARM_FILTER_ALL), 0);
  ASSERT_EQ(send(SDK_CMD_ALARM_START), 0);
  int off = 0;
  ASSERT_EQ(send(SDK_CMD_ALARM_PUSH_FLAG_SET, &off), 0);
  // A push with the flag off still answers 0, so the return code cannot show that the event was
  // dropped. The last event and the subscriber's record are what show it.
  EXPECT_EQ(push(ALARM_EVENT_MOTION, 5, 6), 0);
  // Filled with ones so that the zero type checked below must have been written by the command.
  alarm_event last{1, 1, 1};
  ASSERT_EQ(send(SDK_CMD_ALARM_EVENT_LAST_GET, &last), 0);
  EXPECT_EQ(last.type, 0);  // a dropped push is not the last event
  int on = 1;
  ASSERT_EQ(send(SDK_CMD_ALARM_PUSH_FLAG_SET, &on), 0);
  EXPECT_EQ(push(ALARM_EVENT_PIR, 7, 0), 0);
  ASSERT_TRUE(wait_for([] { return Ear::count(0) == 1; }));
  // Events are delivered oldest first, so a queued motion event would have been at index 0 in
  // place of this one. The -1 is the filter handed to a subscriber of ALARM_FILTER_ALL.
  EXPECT_EQ(Ear::of(0)[0], (Heard{-1, ALARM_EVENT_PIR, 7, 0}));  // the motion event never came
}

TEST_F(AlarmTest, TheQueueHoldsTenEventsAndRefusesTheEleventh) {
  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  ASSERT_EQ(subscribe("NVR", Ear::cb<0>, ALARM_FILTER_ALL), 0);
  // START has not been sent, so nothing drains the queue and exactly ten pushes fill it. Time and
  // value both carry the index, which lets the checks below tell the events apart.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(push(ALARM_EVENT_MOTION, 100 + uint32_t(i), i), 0) << i;
  CaptureStdout();
  EXPECT_EQ(push(ALARM_EVENT_BUTTON, 999, 0), -1);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("!WARN [alarm_event_push]["), std::string::npos) << out;
  EXPECT_NE(out.find("]m_alarm_info full"), std::string::npos) << out;
  alarm_event last{};
  ASSERT_EQ(send(SDK_CMD_ALARM_EVENT_LAST_GET, &last), 0);
  EXPECT_EQ(last.value, 9);  // the refused event is not the last one

  // Queued before the start, delivered after it, oldest first.
  ASSERT_EQ(send(SDK_CMD_ALARM_START), 0);
  ASSERT_TRUE(wait_for([] { return Ear::count(0) == 10; }));
  const auto heard = Ear::of(0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(heard[size_t(i)], (Heard{-1, ALARM_EVENT_MOTION, 100 + uint32_t(i), i}));
}

TEST_F(AlarmTest, FiltersChooseTheEventsEachSubscriberHears) {
  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  ASSERT_EQ(subscribe("NVR", Ear::cb<0>, ALARM_FILTER_ALL), 0);
  ASSERT_EQ(subscribe("person", Ear::cb<1>, ALARM_EVENT_PERSON), 0);
  ASSERT_EQ(subscribe("button", Ear::cb<2>, ALARM_EVENT_BUTTON), 0);
  ASSERT_EQ(subscribe("silent", nullptr, ALARM_FILTER_ALL), 0);  // no callback: skipped
  ASSERT_EQ(send(SDK_CMD_ALARM_START), 0);
  const int types[] = {ALARM_EVENT_MOTION, ALARM_EVENT_SOUND,  ALARM_EVENT_PERSON,
                       ALARM_EVENT_INTRUSION, ALARM_EVENT_PIR, ALARM_EVENT_BUTTON, ALARM_EVENT_PERSON};
  for (int t : types) {
    ASSERT_EQ(push(t, 1, t * 10), 0);
    // One at a time, so the queue never fills.
    ASSERT_TRUE(wait_for([] { return Ear::count(0) > 0 && Ear::of(0).back().value == Ear::of(0).back().type * 10; }));
  }
  ASSERT_TRUE(wait_for([&] { return Ear::count(0) == std::size(types); }));
  // The first field is the subscriber's filter and the second the event type. Person is 8, so its
  // value is 80; button is 1024, so its value is 10240.
  EXPECT_EQ(Ear::of(1), (std::vector<Heard>{{8, 8, 1, 80}, {8, 8, 1, 80}}));
  EXPECT_EQ(Ear::of(2), (std::vector<Heard>{{1024, 1024, 1, 10240}}));
  // Subscribers are called in registration order for each event.
  std::lock_guard<std::mutex> g(Ear::lock);
  // Ear::lock is held to the end of the case because call_order is read directly. Ear::of and
  // Ear::count take the same non-recursive mutex and must not be called from here on.
  std::vector<int> person_calls;
  // Collects who was called just before subscriber 1. The expected call order is
  // 0,0,0,1,0,0,0,2,0,1, which gives {0, 0}. If subscriber 1 were called ahead of subscriber 0,
  // the last person event would follow the button's 2 and give {0, 2}; that is why a person event
  // is pushed after the button.
  for (size_t i = 0; i + 1 < Ear::call_order.size(); ++i) {
    if (Ear::call_order[i + 1] == 1) person_calls.push_back(Ear::call_order[i]);
  }
  EXPECT_EQ(person_calls, (std::vector<int>{0, 0}));
}

TEST_F(AlarmTest, ElevenSubscribersAtMostAndEachNameOnce) {
  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  for (int i = 0; i < 11; ++i) {
    ASSERT_EQ(subscribe(("s" + std::to_string(i)).c_str(), Ear::cb<0>, ALARM_FILTER_ALL), 0) << i;
  }
  CaptureStdout();
  EXPECT_EQ(subscribe("twelfth", Ear::cb<0>, ALARM_FILTER_ALL), -1);
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("]register error, full infos"), std::string::npos) << out;

  // Frees one place, so the refusal of s4 that follows is due to its name and not to a full table.
  // That "twelfth" then fits shows the refused s4 did not use up the place.
  ASSERT_EQ(unsubscribe("s3"), 0);
  CaptureStdout();
  EXPECT_EQ(subscribe("s4", Ear::cb<1>, ALARM_FILTER_ALL), -1);
  out = GetCapturedStdout();
  EXPECT_NE(out.find("]cmap_pkey_insert error, s4 maybe exist"), std::string::npos) << out;
  CaptureStdout();
  EXPECT_EQ(subscribe("twelfth", Ear::cb<0>, ALARM_FILTER_ALL), 0);
  out = GetCapturedStdout();
  EXPECT_NE(out.find("]cmap_pkey_insert success, key twelfth"), std::string::npos) << out;
}

TEST_F(AlarmTest, UnsubscribedNamesHearNothingMore) {
  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  ASSERT_EQ(subscribe("NVR", Ear::cb<0>, ALARM_FILTER_ALL), 0);
  ASSERT_EQ(subscribe("ircut", Ear::cb<1>, ALARM_FILTER_ALL), 0);
  CaptureStdout();
  EXPECT_EQ(unsubscribe("never"), -1);
  EXPECT_EQ(unsubscribe("ircut"), 0);
  // The name was removed by the call before, so a second removal fails just like that of a name
  // never registered.
  EXPECT_EQ(unsubscribe("ircut"), -1);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("]never unregister subscribe error, never exist"), std::string::npos) << out;
  EXPECT_NE(out.find("]ircut unregister subscribe done"), std::string::npos) << out;
  ASSERT_EQ(send(SDK_CMD_ALARM_START), 0);
  ASSERT_EQ(push(ALARM_EVENT_SOUND), 0);
  ASSERT_TRUE(wait_for([] { return Ear::count(0) == 1; }));
  EXPECT_EQ(Ear::count(1), 0u);
}

TEST_F(AlarmTest, UninitForgetsSubscribersAndRefusesPushes) {
  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  ASSERT_EQ(subscribe("NVR", Ear::cb<0>, ALARM_FILTER_ALL), 0);
  ASSERT_EQ(send(SDK_CMD_ALARM_START), 0);
  // Sent while the dispatch thread is running, without a STOP first.
  ASSERT_EQ(send(SDK_CMD_ALARM_UNINIT), 0);
  EXPECT_EQ(push(ALARM_EVENT_PIR), -1);
  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  // The -1 after a fresh INIT shows the old entry is gone, and the same name can then be
  // registered again.
  EXPECT_EQ(unsubscribe("NVR"), -1);
  ASSERT_EQ(subscribe("NVR", Ear::cb<0>, ALARM_FILTER_ALL), 0);
}

// A callback that takes itself off the bus while being called.
void leave_at_once(int, int, uint32_t, int) {
  alarm_cb_info info{};
  snprintf(info.name, sizeof(info.name), "%s", "leaver");
  // Runs inside the callback, so a dispatcher that held a non-recursive lock over the call, and
  // needed it to unregister, would hang here. Recording as subscriber 3 afterwards counts how
  // often this callback ran.
  SDK_Cmd_Impl(SDK_CMD_ALARM_CB_UNREGISTER, &info);
  Ear::cb<3>(0, 0, 0, 0);
}

// Subscribers come and go from other threads (and from inside a callback)
// while the dispatch thread walks them: the sanitizer build catches any read
// of a freed subscriber.
TEST_F(AlarmTest, SubscribersComingAndGoingWhileEventsAreDispatched) {
  ASSERT_EQ(send(SDK_CMD_ALARM_INIT), 0);
  ASSERT_EQ(subscribe("NVR", Ear::cb<0>, ALARM_FILTER_ALL), 0);
  ASSERT_EQ(subscribe("leaver", leave_at_once, ALARM_FILTER_ALL), 0);
  ASSERT_EQ(send(SDK_CMD_ALARM_START), 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> churn;
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop changes it while the threads run. Each
    // thread has its own name, so there are at most six subscribers, below the limit of eleven,
    // and registrations are not refused for lack of room.
    churn.emplace_back([t, &stop] {
      const std::string name = "churn" + std::to_string(t);
      while (!stop.load()) {
        if (subscribe(name.c_str(), Ear::cb<1>, ALARM_FILTER_ALL) == 0) unsubscribe(name.c_str());
      }
    });
  }
  int pushed = 0;
  for (int i = 0; i < 300; ++i) {
    // The queue may be full when events are pushed faster than they are delivered. Only accepted
    // pushes are counted, so the wait below expects exactly those.
    if (push(ALARM_EVENT_MOTION, uint32_t(i), i) == 0) ++pushed;
    if (i % 10 == 0) std::this_thread::yield();
  }
  ASSERT_TRUE(wait_for([&] { return Ear::count(0) == size_t(pushed); }));
  stop = true;
  for (auto &t : churn) t.join();
  EXPECT_EQ(Ear::count(3), 1u);  // called once, then gone
  // The steady subscriber heard every accepted event in push order.
  const auto heard = Ear::of(0);
  // Refused pushes leave gaps in the values but must not reorder them: 3, 4, 7 passes, while a
  // repeated or swapped event fails.
  for (size_t i = 1; i < heard.size(); ++i) EXPECT_LT(heard[i - 1].value, heard[i].value);
}

}  // namespace
