// Bringing the RF adapter up and down: the RF library in the slave role with
// the ids of app.json, the SIGINT handler, and the supervision, login and
// debug threads.
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

#include "api/rf_api.h"
#include "device_root.h"
#include "main_system.h"
#include "nvr_cmd.h"
#include "chunk_send.h"
#include "link_ids.h"
#include "msg_recv.h"
#include "rf_login.h"
#include "rf_rules.h"
#include "rf_state.h"
#include "rf_supervise.h"
#include "signal_relay.h"
#include "utils_log.h"

namespace {

constexpr int kSlaveInitTries = 5;
constexpr const char *kInterruptFile = "/proc/vantrx/interrupt";

// SIGINT's work, run by its relay's thread (signal_relay.h): the process ends
// with _exit, so no static destructor runs under the threads still streaming.
void signal_handle(int sig) {
  LOG_I("Got signal 0x%X, program exits!", sig);
  if (sig == SIGINT) {
    char trace[512] = {};
    rf_print_trace(trace, sizeof(trace));
    std::printf("%s\n", trace);
  }
  std::fflush(nullptr);
  ::_exit(sig);
}

void set_u32_option(int code, uint32_t value) { rf_setopt(code, &value, 4); }

// The slave id from "slaveId", or a new random one written back and saved.
void load_slave_id(app_param *params) {
  uint32_t id = 0;
  if (rf_id_from_text(params->slaveId, sizeof(params->slaveId), &id)) {
    g_rf_slave_id = id;
    LOG_W("slave id: %#x", id);
    return;
  }
  timeval now{};
  gettimeofday(&now, nullptr);
  std::srand(static_cast<unsigned>(now.tv_usec));
  id = static_cast<uint32_t>(std::rand());
  g_rf_slave_id = id;
  rf_id_to_text(id, params->slaveId, sizeof(params->slaveId));
  rf_save_params();
}

bool interrupt_file_exists() { return access(camd::root_path(kInterruptFile).c_str(), F_OK) == 0; }

// QorMDev_Rf_GetInterruptsCnt: the first line of the interrupt file.
bool read_interrupts(uint64_t *count) {
  std::ifstream in(camd::root_path(kInterruptFile));
  if (!in) return false;
  std::string line;
  std::getline(in, line);
  unsigned long long v = 0;
  if (std::sscanf(line.c_str(), "%llu", &v) == 1) *count = v;
  return true;
}

RfSupervisor::Env supervision_env() {
  RfSupervisor::Env env;
  env.link_status = [] { return rf_get_link_status(g_rf_master_id.load()); };
  env.connect_status = [] { return NVR_Rf_Get_Status(); };
  env.per_totals = [](uint64_t *sent, uint64_t *unacked) {
    rf_per_counters c = QorMdev_Rf_Per_Get();
    *sent = c.sent;
    *unacked = c.not_acked;
  };
  env.signal_report = [](int level) { NVR_cmd_link_signal_report(level); };
  env.reboot = [] { app_system_reboot(); };
  env.interrupt_file_exists = interrupt_file_exists;
  env.read_interrupts = read_interrupts;
  return env;
}

bool start_recv_task() {
  pthread_t t{};
  if (pthread_create(&t, nullptr, QorMdev_Rf_Message_Recv_Task, nullptr) != 0) return false;
  pthread_detach(t);
  return true;
}

// cat_int_test_thread: the driver's statistics on the console every 5 s.
void cat_int_test_thread(camd::StopThread &self) {
  while (self.sleep_ms(5000)) {
    std::printf("\ncat /proc/vantrx/info:\n");
    std::fflush(stdout);
    // Fixed text only; the output goes to the console.
    int rc = std::system(camd::root_cmd("cat /proc/vantrx/info").c_str());
    (void)rc;
  }
}

}  // namespace

int NVR_Rf_TX_init(app_param *params) {
  QorDevRfState &s = s_qordev_rf();
  // The handler is in place before the version line shows, so whoever sees
  // the line may interrupt.
  static std::once_flag relay_once;
  std::call_once(relay_once, [] {
    if (camd::signal_relay_start({SIGINT}, signal_handle) < 0) LOG_E("SIGINT handler not installed");
  });
  LOG_W("Vantrx Lib version:%s . build time:%s", rf_version(), rf_build_time());

  s.params = params;
  s.heartbeat_count = 0;
  s.pairing_state = PAIRING_STATE_IDLE;
  s.paired = 0;
  g_rf_slave_id = 0;

  if (params != nullptr) load_slave_id(params);
  for (int tries = 0; tries < kSlaveInitTries; tries++) {
    if (rf_slave_init(g_rf_slave_id.load()) == 0) break;
    LOG_E("Initialization failed");
    sleep(1);
  }
  uint32_t master = 0;
  if (params != nullptr && rf_id_from_text(params->masterId, sizeof(params->masterId), &master)) {
    g_rf_master_id = master;
    LOG_W("master id: %#x", master);
    rf_set_remote_id(&master, 1);
    s.paired = 1;
  }
  set_u32_option(RF_OPT_RX_CRC_CHECK, 1);
  set_u32_option(RF_OPT_DATA_POWER_LEVEL, 4);
  set_u32_option(RF_OPT_DATA_POWER_TRIM, 0);

  s.supervision.start(nullptr, [&s] {
    RfSupervisor sup(supervision_env(), {s.link, s.heartbeat_count});
    NVR_Rf_Link_Status(sup, [&s](int ms) { return s.supervision.sleep_ms(ms); });
  });
  s.login.start(nullptr, [&s] {
    RfLoginLoop::Env env;
    env.sleep_ms = [&s](int ms) { return s.login.sleep_ms(ms); };
    env.reinit = [] { set_u32_option(RF_OPT_REINIT, 1); };
    env.start_recv_task = start_recv_task;
    env.reboot = [] { app_system_reboot(); };
    env.exit = [](int status) { std::exit(status); };
    RfLoginLoop(s, env).run();
  });
  s.debug.start(nullptr, [&s] { cat_int_test_thread(s.debug); });
  return 0;
}

int NVR_Rf_TX_uninit() {
  QorDevRfState &s = s_qordev_rf();
  // The threads end before the library they call goes away.
  s.login.stop();
  s.debug.stop();
  s.supervision.stop();
  // The receive task ends once its receive in progress returns.
  QorMdev_Rf_Message_Recv_Stop();
  rf_cleanup();
  return 0;
}
