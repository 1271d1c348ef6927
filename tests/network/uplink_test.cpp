// The uplink selection of "network_main", cycle by cycle, over a wired link
// whose state the test sets: the mode it picks, when the mode and state
// callbacks fire, and the mode setting while the cable is connected.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "log_capture.h"
#include "network_handle.h"
#include "scripted_wired.h"
#include "temp_root.h"

namespace {

using camd::test::LogCapture;
using camd::test::RootTest;

// Each test sets the wired state, runs network_main_cycle by hand and compares what the callbacks
// recorded with the expected sequence. start has to come before the cycles: it initialises the
// handle layer, sets the uplink types and registers both callbacks. The callbacks are plain
// function pointers with no context argument, so they record into globals, which outlive a test
// and are emptied by start.
std::vector<int> g_modes;
std::vector<int> g_states;
void on_mode(int mode) { g_modes.push_back(mode); }
void on_state(int state) { g_states.push_back(state); }

// Passes a function pointer through the void * argument of network_param_set by copying its bytes,
// with no cast between function and object pointers. The copy is sizeof cb bytes long, so cb must
// not be larger than a void *.
template <typename Cb>
void *arg_of(Cb cb) {
  void *arg = nullptr;
  std::memcpy(&arg, &cb, sizeof cb);
  return arg;
}

class UplinkTest : public RootTest {
 protected:
  void start(int type) {
    g_modes.clear();
    g_states.clear();
    // The scripted state belongs to the process and would otherwise carry over from the previous
    // start.
    scripted_wired::set_state(E_NETWORK_STATE_DISCONNECTED);
    ASSERT_EQ(network_handle_init(type), 0);
    // The whole record is read first and only its type changed, so the set writes the other
    // settings back as they were.
    network_all_param rec{};
    ASSERT_EQ(network_param_get(NETWORK_GET_ALL, &rec, nullptr), 0);
    rec.type = type;
    ASSERT_EQ(network_param_set(NETWORK_SET_ALL, &rec, sizeof rec), 0);
    ASSERT_EQ(network_param_set(NETWORK_SET_MODE_CB_ADD, arg_of(&on_mode), 0), 0);
    ASSERT_EQ(network_param_set(NETWORK_SET_STATE_CB_ADD, arg_of(&on_state), 0), 0);
    g_states.clear();  // the call at registration
  }
  // Runs n cycles with the wired state given for each.
  void cycles(std::initializer_list<int> wired_states) {
    for (int s : wired_states) {
      scripted_wired::set_state(s);
      network_main_cycle(memory);
    }
  }
  int mode() {
    // Starts at -1 so that a get that writes nothing still gives a defined value.
    int32_t m = -1;
    network_param_get(NETWORK_GET_MODE, &m, nullptr);
    return m;
  }

  // Kept between calls of cycles, so a test can split a run and the counting of cycles goes on.
  network_main_memory memory;
  LogCapture log{root};
};

constexpr int D = E_NETWORK_STATE_DISCONNECTED;
constexpr int C = E_NETWORK_STATE_CONNECTED;

TEST_F(UplinkTest, CableUpSelectsWiredAtOnceAndReportsTheStateOnTheThirdCycle) {
  start(E_NETWORK_TYPE_WIRED | E_NETWORK_TYPE_WIFI);
  cycles({D, D, D});  // settles on the Wi-Fi station, disconnected
  EXPECT_EQ(mode(), E_NETWORK_MODE_WIFI_STA);
  EXPECT_EQ(g_modes, std::vector<int>{E_NETWORK_MODE_WIFI_STA});
  EXPECT_EQ(g_states, std::vector<int>{D});
  g_modes.clear();
  g_states.clear();

  // The mode changes on this first connected cycle, but the state is held back: g_states is still
  // empty after the second and holds C after the third.
  cycles({C});
  EXPECT_EQ(mode(), E_NETWORK_MODE_WIRED);
  EXPECT_TRUE(log.contains("change to wired network !!!"));
  EXPECT_EQ(g_modes, std::vector<int>{E_NETWORK_MODE_WIRED});
  EXPECT_TRUE(g_states.empty());
  cycles({C});
  EXPECT_TRUE(g_states.empty());
  cycles({C});
  EXPECT_EQ(g_states, std::vector<int>{C}) << "reported on the third cycle that sees it";
  cycles({C, C, C});
  EXPECT_EQ(g_modes, std::vector<int>{E_NETWORK_MODE_WIRED}) << "the mode callbacks fire once";
  EXPECT_EQ(g_states, std::vector<int>{C});
  int32_t state = 0;
  ASSERT_EQ(network_param_get(NETWORK_GET_STATE, &state, nullptr), 0);
  EXPECT_EQ(state, C);
}

TEST_F(UplinkTest, CableDownFallsBackToLteOrWifi) {
  const struct {
    int type;
    int mode;
    const char *line;
  } cases[] = {
      {E_NETWORK_TYPE_WIRED | E_NETWORK_TYPE_WIFI | E_NETWORK_TYPE_LTE, E_NETWORK_MODE_LTE, "change to lte network !!!"},
      {E_NETWORK_TYPE_WIRED | E_NETWORK_TYPE_WIFI, E_NETWORK_MODE_WIFI_STA, "change to wifi network !!!"},
  };
  for (const auto &c : cases) {
    // A new memory keeps the cycle history of the previous case out of this one.
    memory = network_main_memory{};
    start(c.type);
    cycles({C, C, C});
    ASSERT_EQ(mode(), E_NETWORK_MODE_WIRED);
    // Emptied here, so the single entry expected below comes from the one disconnected cycle.
    g_modes.clear();
    cycles({D});
    EXPECT_EQ(mode(), c.mode) << c.type;
    EXPECT_EQ(g_modes, std::vector<int>{c.mode});
    EXPECT_TRUE(log.contains(c.line));
  }
}

TEST_F(UplinkTest, ModeSetIsRefusedWhileTheCableIsConnected) {
  start(E_NETWORK_TYPE_WIRED | E_NETWORK_TYPE_WIFI);
  cycles({C, C, C});
  int32_t ap = E_NETWORK_MODE_WIFI_AP;
  EXPECT_EQ(network_param_set(NETWORK_SET_MODE, &ap, sizeof ap), -1);
  EXPECT_TRUE(log.contains("set wifi mode error, now is wired network!!"));
  EXPECT_EQ(mode(), E_NETWORK_MODE_WIRED);

  // One disconnected cycle is enough to leave the wired mode, and the same request is then
  // accepted without another cycle.
  cycles({D});
  EXPECT_EQ(network_param_set(NETWORK_SET_MODE, &ap, sizeof ap), 0);
  EXPECT_EQ(mode(), E_NETWORK_MODE_WIFI_AP);
  int32_t nine = 9;
  // An out-of-range mode is logged but is no error to the caller: the set returns 0 and the get
  // gives 9 back.
  EXPECT_EQ(network_param_set(NETWORK_SET_MODE, &nine, sizeof nine), 0);
  EXPECT_TRUE(log.contains("val is out of range !"));
  EXPECT_EQ(mode(), 9) << "stored all the same";
}

// The counter is not reset by a cycle that sees the reported state again.
TEST_F(UplinkTest, FlickeringStateIsReportedAfterTheThirdDifferingCycle) {
  start(E_NETWORK_TYPE_WIRED | E_NETWORK_TYPE_WIFI);
  cycles({C, C, C});
  ASSERT_EQ(g_states, std::vector<int>{C});
  // The cable flickers on alternate cycles: each down cycle (a link state of
  // 0, read as disconnected) differs from the reported state, each up cycle
  // matches it.
  g_states.clear();
  // The two zeros bring the count to two, one short of a report, and the C cycles between them
  // neither add to it nor clear it. The next zero is the third, so D is reported.
  cycles({0, C, 0, C});
  EXPECT_TRUE(g_states.empty());
  cycles({0});
  EXPECT_EQ(g_states, std::vector<int>{D});
}

TEST_F(UplinkTest, CallbackSlots) {
  start(E_NETWORK_TYPE_WIFI);
  // start has registered both functions already, so adding either again is refused as a duplicate.
  EXPECT_EQ(network_param_set(NETWORK_SET_STATE_CB_ADD, arg_of(&on_state), 0), -1);
  EXPECT_TRUE(g_states.empty()) << "a refused registration is not called";
  EXPECT_EQ(network_param_set(NETWORK_SET_MODE_CB_ADD, arg_of(&on_mode), 0), -1);
  // A null callback is answered with 0, unlike the duplicates above.
  EXPECT_EQ(network_param_set(NETWORK_SET_STATE_CB_ADD, nullptr, 0), 0);
  EXPECT_EQ(network_param_set(NETWORK_SET_STATE_CB_DEL, arg_of(&on_state), 0), 0);
  EXPECT_EQ(network_param_set(NETWORK_SET_STATE_CB_ADD, arg_of(&on_state), 0), 0);
  // start emptied the vector and the refused duplicate added nothing, so this one entry comes from
  // the registration after the delete.
  EXPECT_EQ(g_states.size(), 1u) << "called at once on registration";
  EXPECT_EQ(network_param_get(99, &g_states, nullptr), -1);
  EXPECT_EQ(network_param_set(99, nullptr, 0), -1);
  EXPECT_TRUE(log.contains("unknow type:99"));
}

TEST_F(UplinkTest, WithoutTheWiredBitTheInterfaceIsTakenDown) {
  // The count runs on through the whole process, so it is compared with its value before start and
  // not with zero.
  const int before = scripted_wired::disables();
  start(E_NETWORK_TYPE_WIFI);
  EXPECT_GT(scripted_wired::disables(), before);
  EXPECT_TRUE(log.contains("disable wired net"));
}

}  // namespace
