#pragma once
// What the LTE layer's thread and its bus side share: the parameters set by
// the handle layer and the modem status that the bus reads. Internal to this
// folder.
#include <string>

#include "lte_handle.h"

namespace lte {

// Module, SIM and dial states of the status.
inline constexpr int kModuleSilent = 1, kModuleAnswering = 2;
inline constexpr int kSimUnknown = 0, kSimReady = 1, kSimFailed = 2;
inline constexpr int kDialIdle = 0, kDialConnected = 1, kDialDialling = 2, kDialHangingUp = 3;

int enable();
int mode();
std::string ifname();
void set_state(int state);

void set_module_state(int v);
void set_sim_state(int v);
void set_dial_state(int v);
void set_signal(int dbm);
void set_lte_signal(int rssi, int rsrp, int sinr, int rsrq);
void set_cellid(const char *cellid);

// The thread "lte_main_loop"; stopping() tells it to end, pause_ms() sleeps
// (false, at once, once it should end).
void main_loop();
bool stopping();
bool pause_ms(int ms);

}  // namespace lte
