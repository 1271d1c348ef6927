// The link thread and its request pipe, with the library initialised over
// scripted device nodes: requests are handled in order and their posters
// released, and a link thread that has ended never leaves a caller waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "api/rf_api.h"
#include "api/rf_internal.h"
#include "context/rf_context.h"
#include "link/rf_link_ctx.h"
#include "link/rf_station.h"
#include "scripted_nodes.h"

namespace camd::rflink_test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kLocal = 0x0C0A0001;
constexpr uint32_t kMaster = 0x0B0B0002;

// Holds the link thread inside a driver call until released.
class Gate {
 public:
  void hold(unsigned long code) {
    std::unique_lock lk(mu_);
    code_ = code;
  }
  void at(unsigned long code) {
    std::unique_lock lk(mu_);
    if (code != code_) return;
    inside_ = true;
    cv_.notify_all();
    cv_.wait(lk, [&] { return open_; });
  }
  bool wait_inside(std::chrono::milliseconds limit) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return inside_; });
  }
  void open() {
    std::lock_guard lk(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  unsigned long code_ = 0;
  bool inside_ = false;
  bool open_ = false;
};

class LinkThreadTest : public ScriptedNodeTest {
 protected:
  void SetUp() override {
    ScriptedNodeTest::SetUp();
    script.reg_value = 0xFFFF0;  // the VCO calibration passes, the AC board answers
    script.on_control = [this](unsigned long code) { gate.at(code); };
    uint32_t one = 1;
    for (int code : {RF_OPT_CAL7_WAIT, RF_OPT_CAL8_WAIT, RF_OPT_VCO_WAIT}) ASSERT_EQ(rf_setopt(code, &one, 4), 0);
    ASSERT_EQ(rf_slave_init(kLocal), 0);
  }
  void TearDown() override {
    gate.open();
    rf_cleanup();
    ScriptedNodeTest::TearDown();
  }
  Gate gate;
};

TEST_F(LinkThreadTest, RequestsAreHandledBeforeTheirPosterGoesOn) {
  const uint32_t ids[] = {0, kMaster, 0, 0x0B0B0005};
  ASSERT_EQ(rf_set_remote_id(ids, 4), 0);
  RfLinkTaskCtx *l = rf_link_ctx();
  ASSERT_NE(rf_find_station(*l, kMaster), nullptr);
  EXPECT_EQ(rf_find_station(*l, kMaster)->slot_index, 0);
  EXPECT_EQ(rf_find_station(*l, 0x0B0B0005)->slot_index, 1);
  // Slot indices: the ids' positions, then the zero entries'.
  EXPECT_EQ(l->pos_slot[0], 1);
  EXPECT_EQ(l->pos_slot[1], 3);
  EXPECT_EQ(l->pos_slot[2], 0);
  EXPECT_EQ(l->pos_slot[3], 2);
  EXPECT_EQ(rf_context()->lmac.master_id, kMaster);

  EXPECT_EQ(rf_setopt(RF_OPT_REINIT, nullptr, 0), 0);
  bool reset = false;
  {
    std::lock_guard lock(script.mu);
    for (unsigned long c : script.controls) reset = reset || c == VANTRX_IOC_RESET_RF;
  }
  EXPECT_TRUE(reset);
}

// The thread ends (here: its pipe fails) while one caller waits for it and
// another comes later: neither waits for ever.
TEST_F(LinkThreadTest, EndedLinkThreadReleasesItsPosters) {
  RfLinkTaskCtx *l = rf_link_ctx();
  gate.hold(VANTRX_IOC_TX_STOP_WAIT_CLEAR);
  auto reinit = std::async(std::launch::async, [] { return rf_setopt(RF_OPT_REINIT, nullptr, 0); });
  ASSERT_TRUE(gate.wait_inside(10s));  // the link thread is busy with the first request
  auto waiting = std::async(std::launch::async, [] { return rf_stop_pairing(); });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(waiting.wait_for(0ms), std::future_status::timeout);

  // The pipe's read end fails from now on: the thread's next read ends it.
  int bad = open(root.host("/tmp/not-a-pipe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(bad, 0);
  ASSERT_GE(dup2(bad, l->pipe_rd), 0);
  close(bad);
  gate.open();

  EXPECT_EQ(reinit.get(), 0);  // handled before the end
  ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), -1);
  EXPECT_TRUE(l->ended);
  // Later posters are refused at once; sends still give up after their wait.
  EXPECT_EQ(rf_set_remote_id(&kMaster, 1), -1);
  EXPECT_EQ(rf_start_pairing(nullptr, nullptr, nullptr, 0), -1);
  uint8_t data[4] = {};
  EXPECT_EQ(rf_send_smsg_packet(data, 4, 1, kMaster, nullptr), -22);  // no station was ever set
}

// Clean-up while requests wait for the link thread: their posters are let go
// (the library they hold stays until they are) and none waits for ever. The
// thread is held inside a request, so that four others wait behind it when
// the clean-up ends it.
TEST_F(LinkThreadTest, CleanupWhileRequestsWaitReleasesEveryPoster) {
  gate.hold(VANTRX_IOC_TX_STOP_WAIT_CLEAR);
  auto reinit = std::async(std::launch::async, [] { return rf_setopt(RF_OPT_REINIT, nullptr, 0); });
  ASSERT_TRUE(gate.wait_inside(10s));
  std::vector<std::future<int>> posters;
  for (int i = 0; i < 4; ++i)
    posters.push_back(std::async(std::launch::async, [i] {
      const uint32_t id = kMaster + uint32_t(i);
      return rf_set_remote_id(&id, 1);
    }));
  std::this_thread::sleep_for(100ms);  // the four are waiting behind the held request
  for (auto &p : posters) EXPECT_EQ(p.wait_for(0ms), std::future_status::timeout);

  auto cleanup = std::async(std::launch::async, [] { rf_cleanup(); });
  std::this_thread::sleep_for(50ms);  // the clean-up waits for the thread
  gate.open();
  ASSERT_EQ(cleanup.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(reinit.get(), 0);  // handled before the end
  for (auto &p : posters) {
    ASSERT_EQ(p.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(p.get(), -1);  // never handled
  }
  EXPECT_EQ(rf_context(), nullptr);
  EXPECT_EQ(rf_set_remote_id(&kMaster, 1), -1);
}

// Posters that keep posting while the library is cleaned up and made again:
// each request is handled or refused, none waits for ever.
TEST_F(LinkThreadTest, PostersRacingCleanupAllEnd) {
  std::atomic<bool> stop{false};
  std::vector<std::future<int>> posters;
  for (int i = 0; i < 4; ++i)
    posters.push_back(std::async(std::launch::async, [&stop, i] {
      int handled = 0;
      while (!stop) {
        const uint32_t id = kMaster + uint32_t(i);
        int rc = rf_set_remote_id(&id, 1);
        EXPECT_TRUE(rc == 0 || rc == -1) << rc;
        handled += rc == 0 ? 1 : 0;
      }
      return handled;
    }));
  for (int round = 0; round < 5; ++round) {
    std::this_thread::sleep_for(20ms);
    rf_cleanup();
    std::this_thread::sleep_for(5ms);
    ASSERT_EQ(rf_slave_init(kLocal), 0);
  }
  stop = true;
  for (auto &p : posters) ASSERT_EQ(p.wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace camd::rflink_test
