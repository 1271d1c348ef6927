// Stand-in until the factory command server and operations table are built:
// the server's life cycle succeeds and does nothing, no setup callback is kept,
// and the identity is passed on as stored (the decomposition's own answer when
// it cannot read its pattern).
#include <cstdio>

#include "facture_peers.h"

int facture_TlibInit() { return 1; }
int facture_TlibStart() { return 1; }
int facture_TlibStop() { return 1; }
int facture_TlibExit() { return 1; }

void facture_TlibInfo_ConfigSetup_Callback_register(TlibConfigSetupCb) {}

int DecompositionUid(int, const char *uid, char *out) {
  std::snprintf(out, 64, "%s", uid != nullptr ? uid : "");
  return -1;
}
