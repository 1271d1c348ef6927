#pragma once
// Entry points of the factory service's other pieces that the facture module
// and LAN discovery call: the command server's life cycle, the operations
// table's configuration-setup slot and the identity decomposition. Until those
// pieces are built, stand-ins in core/startup/pending/ answer for them.

struct TlibSession;
// The configuration-setup callback of the operations table.
typedef void (*TlibConfigSetupCb)(TlibSession *session, int value);

// The command server on TCP 5552: init 1, start (listening thread), stop 1,
// exit 1.
int facture_TlibInit();
int facture_TlibStart();
int facture_TlibStop();
int facture_TlibExit();

// Stores cb as the operations table's configuration-setup callback.
void facture_TlibInfo_ConfigSetup_Callback_register(TlibConfigSetupCb cb);

// Decomposes uid with facture.json's uid_sscanf_param into out (64 bytes); 0
// when the pattern read exactly one text, else -1 with uid copied unchanged.
int DecompositionUid(int reserved, const char *uid, char *out);
