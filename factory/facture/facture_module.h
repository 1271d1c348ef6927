#pragma once
// The facture module: the factory-tool service's face on the SDK command bus
// (base 0x480), facture.json, and the gate on "conf"."enable" that decides
// whether its three network services (LAN discovery, the command server on
// TCP 5552 and the firmware receiver on TCP 3000) run.
#include <cstddef>
#include <cstdint>

#include "facture_param.h"
#include "facture_peers.h"
#include "sdk_cmd.h"

inline constexpr int SDK_CMD_FACTURE_PARAM_SET = SDK_CMD_FACTURE_BASE + 4;
inline constexpr int SDK_CMD_FACTURE_PARAM_GET = SDK_CMD_FACTURE_BASE + 5;
// The argument is the callback itself (a TlibConfigSetupCb).
inline constexpr int SDK_CMD_FACTURE_SETUP_CALLBACK_REGISTER = SDK_CMD_FACTURE_BASE + 6;
inline constexpr int SDK_CMD_FACTURE_RESET = SDK_CMD_FACTURE_BASE + 7;
inline constexpr int SDK_CMD_FACTURE_LAST = SDK_CMD_FACTURE_RESET;

// The integrator's restart hook, called by the tool's reset request.
typedef int (*FactureRestartCb)(void *argument);

// Argument of SDK_CMD_FACTURE_PARAM_SET and _PARAM_GET.
struct FactureParam {
  int32_t enable;
  char uid_sscanf_param[16];
  FactureRestartCb restart_cb;
};
static_assert(offsetof(FactureParam, uid_sscanf_param) == 4);
static_assert(sizeof(void *) != 4 || sizeof(FactureParam) == 24);

// Registers the eight rows {code, facture_cmd_impl, 1}. 0.
int facture_cmd_register();
// Dispatches one facture command; every command gives 0 (an unknown one logs
// "unknow cmd:%d").
int facture_cmd_impl(int code, void *argument);

// Calls the stored restart callback with argument (its result ignored); without
// one logs "restart_callback is NULL". 0.
int facture_handle_restart_callback(void *argument);
