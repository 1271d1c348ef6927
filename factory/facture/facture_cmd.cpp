// The facture module's command table and its dispatch.
#include "facture_handle.h"
#include "facture_module.h"
#include "utils_log.h"

// The callback is stored only when the g_pSetupCallBack table exists; otherwise the call has no
// effect.
void facture_TlibInfo_ConfigSetup_Callback_register(TlibConfigSetupCb cb) {
  if (g_pSetupCallBack != nullptr) g_pSetupCallBack->OnConfigSetup = cb;
}

int facture_cmd_register() {
  // The range includes both ends and gives every code the same dispatcher, so a code without a
  // case below reaches the default branch.
  for (int code = SDK_CMD_FACTURE_BASE; code <= SDK_CMD_FACTURE_LAST; code++)
    sdk_cmd_register(code, facture_cmd_impl, 1);
  return 0;
}

int facture_cmd_impl(int code, void *argument) {
  switch (code) {
    case SDK_CMD_FACTURE_INIT:
      return facture_handle_init();
    case SDK_CMD_FACTURE_UNINIT:
      return facture_handle_uninit();
    case SDK_CMD_FACTURE_START:
      return facture_handle_start();
    case SDK_CMD_FACTURE_STOP:
      return facture_handle_stop();
    case SDK_CMD_FACTURE_PARAM_SET:
      // The code alone decides how argument is read, so the caller must pass the matching type.
      // Both parameter handlers accept null and do nothing.
      return facture_handle_param_set(static_cast<const FactureParam *>(argument));
    case SDK_CMD_FACTURE_PARAM_GET:
      return facture_handle_param_get(static_cast<FactureParam *>(argument));
    case SDK_CMD_FACTURE_SETUP_CALLBACK_REGISTER:
      facture_TlibInfo_ConfigSetup_Callback_register(reinterpret_cast<TlibConfigSetupCb>(argument));
      return 0;
    case SDK_CMD_FACTURE_RESET:
      return facture_handle_reset();
    default:
      LOG_E("unknow cmd:%d", code);
      return 0;
  }
}
