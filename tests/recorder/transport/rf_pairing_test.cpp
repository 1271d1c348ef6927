// Pairing with the recorder over the whole RF link: the RF library over the
// vantrx driver, the chip model and the simulated air, with the recorder
// simulator's RF master in pairing mode at the far end.
#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <string>
#include <thread>

#include "app_cmd.h"
#include "le_bytes.h"
#include "link_ids.h"
#include "log_capture.h"
#include "main_param.h"
#include "main_system.h"
#include "nvr_tx.h"
#include "rf_link_fixture.h"
#include "rf_pairing.h"
#include "rf_rules.h"
#include "rf_state.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using rflink_test::kLinkUpWait;
using rflink_test::kMaster;
using vantrx_test::kChipId;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr const char *kAppJson = "/mnt/config/json/app.json";
// Pairing ends by itself after about 30 s; a loaded machine adds to that.
constexpr auto kPairingEndWait = 90s;

std::mutex g_led_mu;
std::vector<int> g_led_states;
main_led_param g_led{1, LED_STATE_RED_STATIC};

int fake_led(int code, void *arg) {
  std::lock_guard lk(g_led_mu);
  auto *led = static_cast<main_led_param *>(arg);
  if (code == APP_CMD_MAIN_SYSTEM_LED_GET) {
    *led = g_led;
  } else {
    g_led = *led;
    g_led_states.push_back(led->state);
  }
  return 0;
}

std::vector<int> led_states() {
  std::lock_guard lk(g_led_mu);
  return g_led_states;
}

Bytes ids(uint32_t master, uint32_t slave) {
  Bytes d(8);
  put_le32(d.data(), master);
  put_le32(d.data() + 4, slave);
  return d;
}

std::string id_text(uint32_t id) {
  char t[16];
  rf_id_to_text(id, t, sizeof(t));
  return t;
}

// The text member key of app.json holds value.
bool holds(std::string json, const std::string &key, const std::string &value) {
  std::erase_if(json, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  return json.find("\"" + key + "\":\"" + value + "\"") != std::string::npos;
}

class RfPairing : public rflink_test::RfLinkTest {
 protected:
  void SetUp() override {
    RfLinkTest::SetUp();
    if (HasFatalFailure()) return;
    app_cmd_register(APP_CMD_MAIN_SYSTEM_LED_GET, fake_led, 1);
    app_cmd_register(APP_CMD_MAIN_SYSTEM_LED_SET, fake_led, 1);
    log_ = std::make_unique<LogCapture>(root);
  }
  void TearDown() override {
    // The end thread must be done with the RF library before it goes.
    EXPECT_TRUE(idle(kPairingEndWait));
    log_.reset();
    RfLinkTest::TearDown();
  }

  // The camera with app.json as given: the adapter's record, its slave id and,
  // when paired, the recorder as the RF library's remote.
  void camera(const std::string &master_text) {
    root.write(kAppJson,
               R"({"app_param":{"masterId":")" + master_text + R"(","slaveId":")" + id_text(kChipId) + R"("}})");
    main_param *p = main_param_instance();
    ASSERT_EQ(main_param_init(p), 0);
    QorDevRfState &s = s_qordev_rf();
    s.params = &p->app_param;
    g_rf_slave_id = kChipId;
    ASSERT_EQ(rf_slave_init(kChipId), 0);
    set_send_timeout(3000);
    uint32_t master = 0;
    if (rf_id_from_text(p->app_param.masterId, sizeof(p->app_param.masterId), &master)) {
      g_rf_master_id = master;
      ASSERT_EQ(rf_set_remote_id(&master, 1), 0);
      s.paired = 1;
    }
    master_->start();
  }
  static bool idle(std::chrono::milliseconds limit) {
    // The end thread shows the red LED after it set the state back.
    return wait_until(
        [] {
          auto leds = led_states();
          return s_qordev_rf().pairing_state.load() == PAIRING_STATE_IDLE &&
                 (leds.empty() || leds.back() == LED_STATE_RED_STATIC);
        },
        limit, 50ms);
  }
  static bool state_is(int state) {
    return wait_until([state] { return s_qordev_rf().pairing_state.load() == state; }, kLinkUpWait);
  }
  std::optional<Bytes> answer() {
    std::optional<Bytes> got;
    wait_until([&] { return (got = master_->take_pairing_data()).has_value(); }, kLinkUpWait);
    return got;
  }
  // The master's USER data once more, in the session the camera answered.
  void send_again(const Bytes &data) {
    // The driver drops a pairing beacon that follows another within 50 ms.
    std::this_thread::sleep_for(200ms);
    master_->send_pairing(recsim::MasterPairing::packet(master_->pairing_session(), air::kPairingBeacon,
                                                        air::kPairingUser, 900, data, uint16_t(data.size())),
                          0);
  }

  std::unique_ptr<LogCapture> log_;
};

TEST_F(RfPairing, FreshCameraStoresTheIdsAndLinksWithTheRecorderWithoutRestart) {
  camera("");
  ASSERT_EQ(s_qordev_rf().paired.load(), 0);
  s_qordev_rf().connect_status = CONNECT_STATUS_LINKED;
  ASSERT_EQ(NVR_Rf_PairStart(), 0);
  EXPECT_EQ(NVR_Rf_Get_Status(), CONNECT_STATUS_LOST);
  master_->start_pairing(0, ids(kMaster, 0));
  auto got = answer();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, ids(kMaster, kChipId));
  master_->stop_pairing();
  ASSERT_TRUE(idle(kLinkUpWait));

  std::string json = root.read(kAppJson);
  EXPECT_TRUE(holds(json, "masterId", id_text(kMaster))) << json;
  EXPECT_TRUE(holds(json, "slaveId", id_text(kChipId))) << json;
  EXPECT_EQ(json, root.read("/mnt/config/json/app.json.bck"));
  EXPECT_EQ(g_rf_master_id.load(), kMaster);
  EXPECT_EQ(s_qordev_rf().paired.load(), 1);
  EXPECT_EQ(log_->count("Pairing finish, stop pairing mode"), 1);
  EXPECT_TRUE(log_->contains("Pairing state is ready"));
  EXPECT_EQ(led_states(), std::vector<int>{LED_STATE_RED_STATIC});
  // The learned recorder is the RF library's remote: the link comes up.
  EXPECT_EQ(rig_->board().chip().reg(0x0C), kMaster);
  EXPECT_TRUE(linked());
}

TEST_F(RfPairing, SecondStartWhilePairingRunsChangesNothing) {
  camera("");
  ASSERT_EQ(NVR_Rf_PairStart(), 0);
  EXPECT_EQ(NVR_Rf_PairStart(), 0);
  EXPECT_EQ(s_qordev_rf().pairing_state.load(), PAIRING_STATE_STARTED);
  // The handshake only: the master's data comes later.
  master_->start_pairing(0, {});
  ASSERT_TRUE(state_is(PAIRING_STATE_READY));
  EXPECT_EQ(NVR_Rf_PairStart(), 0);
  EXPECT_EQ(s_qordev_rf().pairing_state.load(), PAIRING_STATE_READY);
  EXPECT_EQ(log_->count("Start pairing..."), 3);

  send_again(ids(kMaster, 0));
  auto got = answer();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, ids(kMaster, kChipId));
  master_->stop_pairing();
  ASSERT_TRUE(idle(kLinkUpWait));
  EXPECT_EQ(log_->count("Pairing finish, stop pairing mode"), 1);
  EXPECT_EQ(g_rf_master_id.load(), kMaster);
}

TEST_F(RfPairing, DataSentTwiceIsAnsweredAndSavedTwice) {
  camera("");
  // The callbacks alone, without the end thread, so that pairing stays open.
  s_qordev_rf().pairing_state = PAIRING_STATE_STARTED;
  ASSERT_EQ(rf_start_pairing(NVR_Rf_Pair_read_cb, NVR_Rf_Pair_event_cb, nullptr, 0), 0);
  master_->start_pairing(0, ids(kMaster, 0));
  auto first = answer();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(wait_until([&] { return root.read(kAppJson).find(id_text(kMaster)) != std::string::npos; }, 5s));
  std::filesystem::remove(root.host(kAppJson));

  send_again(ids(kMaster, 0));
  auto second = answer();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*first, *second);
  EXPECT_TRUE(wait_until([&] { return root.read(kAppJson).find(id_text(kMaster)) != std::string::npos; }, 5s));
  EXPECT_TRUE(wait_until([&] { return log_->count("Pairing finish") == 2; }, 5s));
  EXPECT_EQ(s_qordev_rf().pairing_state.load(), PAIRING_STATE_DONE);
  ASSERT_EQ(rf_stop_pairing(), 0);
  s_qordev_rf().pairing_state = PAIRING_STATE_IDLE;
}

TEST_F(RfPairing, WithoutRecorderPairingTimesOutAndTheEarlierPairingStays) {
  const uint32_t earlier = kMaster;
  camera(id_text(earlier));
  ASSERT_TRUE(linked());
  std::string before = root.read(kAppJson);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(NVR_Rf_PairStart(), 0);
  ASSERT_TRUE(idle(kPairingEndWait));
  // 300 checks 100 ms apart.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 30s);
  EXPECT_TRUE(log_->contains("Pairing timeout, stop pairing mode"));
  EXPECT_FALSE(log_->contains("Pairing finish"));
  EXPECT_EQ(root.read(kAppJson), before);
  EXPECT_EQ(g_rf_master_id.load(), earlier);
  EXPECT_EQ(rig_->board().chip().reg(0x0C), earlier);
  EXPECT_EQ(led_states(), std::vector<int>{LED_STATE_RED_STATIC});
  EXPECT_TRUE(linked());
}

// Without the RF library, pairing cannot start: the library is shut down and
// the state stays, so that the link stays down.
TEST(RfPairingStart, FailureShutsTheLibraryDownAndKeepsTheState) {
  TempRoot root;
  LogCapture log(root);
  EXPECT_EQ(NVR_Rf_PairStart(), -1);
  EXPECT_TRUE(log.contains("rf_start_pairing() failed"));
  EXPECT_EQ(s_qordev_rf().pairing_state.load(), PAIRING_STATE_STARTED);
  EXPECT_EQ(NVR_Rf_PairStart(), 0);
}

}  // namespace
}  // namespace camd::test
