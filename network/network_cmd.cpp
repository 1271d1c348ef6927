// The network module's command table and its single dispatch function.
#include "network_module.h"

namespace {

// The range 0x200..0x21B holds 28 codes; leaving out these two gives the 26 registered rows.
constexpr bool has_row(int code) { return code != 0x208 && code != 0x218; }

}  // namespace

// All rows point at the same handler, so the code passed along is what tells the operations apart.
// A code added inside the range is registered without a change here, but it answers -1 until
// network_cmd_impl has a case for it.
int network_cmd_register() {
  for (int code = SDK_CMD_NETWORK_FIRST; code <= SDK_CMD_NETWORK_LAST; ++code)
    if (has_row(code)) sdk_cmd_register(code, network_cmd_impl, 1);
  return 0;
}

// Life-cycle and reset codes call the module directly; the parameter codes are translated into the
// module's own type numbers, for example MODE_SET into type 6. The void pointer carries no type,
// so the caller must pass exactly the structure or integer that the code expects.
int network_cmd_impl(int code, void *arg) {
  switch (code) {
    case SDK_CMD_NETWORK_INIT:
      // A null arg is accepted here: type, enables and DHCP client then stay as loaded.
      return network_module_init(static_cast<const network_capset *>(arg));
    case SDK_CMD_NETWORK_UNINIT:
      return network_module_uninit();
    case SDK_CMD_NETWORK_START:
      return network_module_start();
    case SDK_CMD_NETWORK_STOP:
      return network_module_stop();
    case SDK_CMD_NETWORK_RESERVED1:
      // The two reserved codes do nothing but differ in their answer: this one fails, the next
      // succeeds.
      return -1;
    case SDK_CMD_NETWORK_RESERVED2:
      return 0;
    case SDK_CMD_NETWORK_BASE_INFO_GET:
      return network_module_param_get(NETWORK_MODULE_GET_BASE_INFO, arg);
    case SDK_CMD_NETWORK_LINE_MAC_SET:
      // Only lan_mac of the passed network_base_info is used; it is stored and saved without a
      // call to the handle layer.
      return network_module_param_set(NETWORK_MODULE_SET_LINE_MAC, arg);
    case SDK_CMD_NETWORK_TYPE_GET:
      return network_module_param_get(NETWORK_MODULE_GET_TYPE, arg);
    case SDK_CMD_NETWORK_STATE_GET:
      return network_module_param_get(NETWORK_MODULE_GET_STATE, arg);
    case SDK_CMD_NETWORK_MODE_SET:
      return network_module_param_set(NETWORK_MODULE_SET_MODE, arg);
    case SDK_CMD_NETWORK_MODE_GET:
      return network_module_param_get(NETWORK_MODULE_GET_MODE, arg);
    case SDK_CMD_NETWORK_SMARTLINK_CALLBACK_REGISTER:
      // For both callback codes arg is the function pointer itself, in the form cb_arg gives the
      // module's own callbacks at INIT.
      return network_module_param_set(NETWORK_MODULE_SET_SMARTLINK_CB, arg);
    case SDK_CMD_NETWORK_STATE_CALLBACK_REGISTER:
      return network_module_param_set(NETWORK_MODULE_SET_STATE_CB, arg);
    case SDK_CMD_NETWORK_WIFI_LIST_GET:
      return network_module_param_get(NETWORK_MODULE_GET_WIFI_LIST, arg);
    case SDK_CMD_NETWORK_STA_WIFIINFO_SET:
      return network_module_param_set(NETWORK_MODULE_SET_STA_INFO, arg);
    case SDK_CMD_NETWORK_STA_WIFIINFO_GET:
      return network_module_param_get(NETWORK_MODULE_GET_STA_INFO, arg);
    case SDK_CMD_NETWORK_AP_WIFIINFO_SET:
      return network_module_param_set(NETWORK_MODULE_SET_AP_INFO, arg);
    case SDK_CMD_NETWORK_AP_WIFIINFO_GET:
      return network_module_param_get(NETWORK_MODULE_GET_AP_INFO, arg);
    case SDK_CMD_NETWORK_NET_TOOLS_GET:
      return network_module_param_get(NETWORK_MODULE_GET_NET_TOOLS, arg);
    case SDK_CMD_NETWORK_LTE_INFO_GET:
      return network_module_param_get(NETWORK_MODULE_GET_LTE_INFO, arg);
    case SDK_CMD_NETWORK_LTE_SIM_SWITCH_SET:
      // The handle layer is called only when sim_switch differs from the stored value; the SIM
      // texts are saved either way.
      return network_module_param_set(NETWORK_MODULE_SET_SIM_INFO, arg);
    case SDK_CMD_NETWORK_LTE_SIM_SWITCH_GET:
      return network_module_param_get(NETWORK_MODULE_GET_SIM_INFO, arg);
    case SDK_CMD_NETWORK_RESET:
      return network_module_reset();
    case SDK_CMD_NETWORK_WIFI_SIGNAL_GET:
      return network_module_param_get(NETWORK_MODULE_GET_WIFI_SIGNAL, arg);
    case SDK_CMD_NETWORK_PING_RATE_GET:
      return network_module_param_get(NETWORK_MODULE_GET_PING, arg);
    default:
      return -1;
  }
}
