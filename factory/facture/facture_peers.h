#pragma once
// What the facture module and discovery call of the factory service's other
// pieces: the command server's life cycle and the operations table (from
// factory/tlib/), and the identity decomposition of the operations.
#include "tlib_ops.h"
#include "tlib_server.h"

// The configuration-setup callback of the operations table (slot 33).
typedef void (*TlibConfigSetupCb)(TlibSession *session, int value);

// Stores cb into slot 33 of the operations table in force (nothing without
// a table).
void facture_TlibInfo_ConfigSetup_Callback_register(TlibConfigSetupCb cb);

// Decomposes uid with facture.json's uid_sscanf_param into out (64 bytes); 0
// when the pattern read exactly one text, else -1 with uid copied unchanged.
// Defined by the operations table (factory/ops/).
int DecompositionUid(int reserved, const char *uid, char *out);
