// The LTE state machine, thread "lte_main_loop": powers the modem up, keeps
// its identity data in network.json, and while the uplink mode is LTE
// registers, sets the APN, dials and supervises the data connection,
// power-cycling the modem after repeated failures.
#include <chrono>
#include <cstring>
#include <thread>

#include "lte_layer.h"
#include "lte_module.h"
#include "network_text.h"
#include "sdk_cmd.h"
#include "utils_log.h"

namespace lte {

namespace {

using namespace std::chrono_literals;

constexpr int kCycleMs = 2000;
constexpr int kPauseMs = 500;
constexpr int kTtyWaits = 181;
// Failed connection attempts (or connected checks without registration) in
// a row after which the next cycle power-cycles the modem.
constexpr int kRestartAfter = 20;

void pause() { pause_ms(kPauseMs); }

// The stored SIM data (network.json, through the network module).
bool sim_read(network_lte_sim_info &sim) {
  sim = network_lte_sim_info{};
  return SDK_Cmd_Impl(SDK_CMD_NETWORK_LTE_SIM_SWITCH_GET, &sim) == 0;
}

// Stores text in field and writes the record when they differ.
template <size_t N>
void sim_update(network_lte_sim_info &sim, char (&field)[N], const char *text) {
  if (std::strncmp(field, text, N) == 0) return;
  network::text_set(field, text);
  SDK_Cmd_Impl(SDK_CMD_NETWORK_LTE_SIM_SWITCH_SET, &sim);
}

class Loop {
 public:
  void run();

 private:
  bool power_up_and_wait();
  bool restart();
  bool cycle();
  bool module_check();
  bool sim_check();
  void sim_operator();
  void iccid_step();
  void number_step();
  void signal_step();
  void hang_up();
  void connect();
  void connected_checks();

  char operator_[32] = {};
  char iccid_[32] = {};
  char cnum_[32] = {};
  char imei_[32] = {};
  // The stored SIM data as the ICCID step read them.
  network_lte_sim_info stored_{};
  bool stored_ok_ = false;
  int prev_mode_ = 0;
  int counter_ = 0;
};

// Waits for the modem's port; without one after the waits the modem is
// power-cycled and waited for again. false when the thread is to end.
bool Loop::power_up_and_wait() {
  for (;;) {
    for (int i = 0; i < kTtyWaits && g_4g_param.select_ready != 1 && !stopping(); i++) {
      LOG_D("g_4g_param.select_ready:%d", g_4g_param.select_ready.load());
      pause_ms(1000);
    }
    if (g_4g_param.select_ready == 1 || stopping()) return true;
    if (!restart()) return false;
  }
}

// Power-cycles the modem. false when it cannot be powered down or up.
bool Loop::restart() {
  LOG_I("Net4GModule restart");
  if (Net4GModuleUSBUninit() != 0) {
    LOG_E("Net4GModuleUSBUninit error!");
    return false;
  }
  std::this_thread::sleep_for(1s);
  if (Net4GModuleUSBInit() != 0) {
    LOG_E("Net4GModuleUSBinit error!");
    return false;
  }
  return true;
}

bool Loop::module_check() {
  if (Net4GModuleGetStatus() != 0 || Net4GModuleCancleinfo() != 0) {
    set_module_state(kModuleSilent);
    LOG_W("4G module: Status is not abnormal");
    return false;
  }
  set_module_state(kModuleAnswering);
  return true;
}

bool Loop::sim_check() {
  pause();
  if (Net4GModuleGetSimStatus(operator_) != 0) {
    set_sim_state(kSimFailed);
    LOG_W("4G module:Get SIM info failed! Please check if the SIM inserted");
    return false;
  }
  sim_operator();
  return true;
}

void Loop::sim_operator() {
  LOG_D("~~~~~sim status ok! operator:%s", operator_);
  network_lte_sim_info sim;
  if (sim_read(sim)) sim_update(sim, sim.operator1, operator_);
  set_sim_state(kSimReady);
}

// A failed query leaves the stored value as it is: an unanswered query never
// overwrites what network.json holds.
void Loop::iccid_step() {
  if (Net4GModuleGetIccid(iccid_, sizeof iccid_) != 0) {
    LOG_W("Net4GModuleGetIccid erro");
    stored_ok_ = sim_read(stored_);
    return;
  }
  LOG_D("sim iccid:%s", iccid_);
  stored_ok_ = sim_read(stored_);
  if (stored_ok_) sim_update(stored_, stored_.iccid1, iccid_);
}

void Loop::number_step() {
  if (Net4GModuleGetCnum(cnum_, sizeof cnum_) != 0) {
    LOG_W("Net4GModuleGetCnum erro");
    return;
  }
  LOG_I("sim cnum:%s", cnum_);
  if (stored_ok_) sim_update(stored_, stored_.cnum1, cnum_);
}

void Loop::signal_step() {
  pause();
  const int dbm = Net4GModuleGetSignalQuality();
  if (dbm == -1) LOG_W("Net4GModuleGetSignalQuality erro");
  set_signal(dbm);
  LOG_D("signal:%d", dbm);
}

void Loop::hang_up() {
  set_dial_state(kDialHangingUp);
  if (Net4GModuleHangingUpLTE() != 0) LOG_E("4G module hanging up failed!");
  set_dial_state(kDialIdle);
  set_state(E_NETWORK_STATE_DISCONNECTED);
}

void Loop::connect() {
  set_dial_state(kDialIdle);
  counter_++;
  if (!module_check() || !sim_check()) return;
  pause();
  const int dbm = Net4GModuleGetSignalQuality();
  if (dbm == -1) {
    LOG_W("4G module:Cannot get signal strength!");
    return;
  }
  set_signal(dbm);
  pause();
  LOG_I("~~~~~signal:%d", dbm);
  iccid_step();
  number_step();
  pause();
  if (Net4GModuleGetNetType() != 0) {
    LOG_E("4G module:Cannot get network type!");
    return;
  }
  pause();
  if (Net4GModuleGetNetStatus() != 1) {
    LOG_E("4G module:cannot regist to network!");
    return;
  }
  pause();
  LOG_I("~~~~~has registered to network!");
  if (Net4GModuleActivateScenes() != 0) {
    LOG_E("4G module activating scenses failed!");
    return;
  }
  pause();
  set_dial_state(kDialDialling);
  if (Net4GModuleDialLTE(ifname().c_str()) != 0) {
    LOG_E("4G module:Cannot connect to internet!");
    return;
  }
  set_state(E_NETWORK_STATE_CONNECTED);
  set_dial_state(kDialConnected);
  LOG_I("~~~~~has connect to network!");
  connected_checks();
}

void Loop::connected_checks() {
  const int registered = Net4GModuleGetNetStatus();
  pause();
  if (registered == 1) {
    counter_ = 0;
  } else {
    counter_++;
  }
  if (Net4GModuleGetSimStatus(operator_) != 0) {
    set_sim_state(kSimFailed);
    set_state(E_NETWORK_STATE_CONNECTING);
    LOG_W("4G module:Get SIM info failed! Please check if the SIM inserted");
    return;
  }
  sim_operator();
  pause();
  iccid_step();
  pause();
  number_step();
  signal_step();
  pause();
  int rssi = 0, rsrp = 0, sinr = 0, rsrq = 0;
  if (Net4GModuleGetLteSignal(&rssi, &rsrp, &sinr, &rsrq) != 0) {
    LOG_W("Net4GModuleGetLteSignal erro");
  } else {
    set_lte_signal(rssi, rsrp, sinr, rsrq);
  }
  LOG_D("Lte rssi:%d, rsrp:%d, sinr:%d, rsrq:%d", rssi, rsrp, sinr, rsrq);
  pause();
  char cellid[32] = {};
  if (Net4GModuleGetCellInfo(cellid, sizeof cellid) != 0) {
    LOG_W("Net4GModuleGetCellInfo erro");
  } else {
    set_cellid(cellid);
  }
  LOG_D("cellid:%s", cellid);
}

// One cycle; false when the modem could not be power-cycled.
bool Loop::cycle() {
  const int mode = lte::mode();
  if (mode != E_NETWORK_MODE_LTE) {
    if (prev_mode_ != mode) {
      hang_up();
      counter_ = 0;
    }
    prev_mode_ = mode;
    if (!module_check() || !sim_check()) return true;
    signal_step();
    pause();
    iccid_step();
    number_step();
    return true;
  }
  if (prev_mode_ != mode) {
    set_state(E_NETWORK_STATE_CONNECTING);
    counter_ = 0;
  } else if (counter_ > kRestartAfter) {
    if (!restart()) return false;
    set_state(E_NETWORK_STATE_CONNECTING);
    counter_ = 0;
  }
  prev_mode_ = mode;

  if (enable() == 0) {
    hang_up();
    if (!module_check() || !sim_check()) return true;
    signal_step();
    pause();
    iccid_step();
    number_step();
    // The next cycle in LTE mode power-cycles the modem.
    counter_ = 50;
    return true;
  }
  switch (lte_param_get_state()) {
    case E_NETWORK_STATE_CONNECTING:
      connect();
      break;
    case E_NETWORK_STATE_CONNECTED:
      connected_checks();
      break;
    default:
      break;
  }
  return true;
}

void Loop::run() {
  if (Net4GModuleUSBInit() != 0) {
    LOG_E("Net4GModuleUSBInit error!");
    return;
  }
  if (!power_up_and_wait()) return;
  if (!stopping()) {
    if (Net4GModuleGetIMEI(imei_, sizeof imei_) != 0) {
      LOG_E("Net4GModuleGetIMEI erro");
      Net4GModuleUSBUninit();
      return;
    }
    LOG_D("sim imei:%s", imei_);
    network_lte_sim_info sim;
    if (sim_read(sim)) sim_update(sim, sim.imei, imei_);
  }
  while (!stopping()) {
    if (!cycle()) break;
    pause_ms(kCycleMs);
  }
  if (Net4GModuleUSBUninit() != 0) LOG_E("Net4GModuleUSBUninit error!");
}

}  // namespace

void main_loop() {
  Loop loop;
  loop.run();
}

}  // namespace lte
