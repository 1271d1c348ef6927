#pragma once
// The factory operations table: the slots through which the factory protocol
// acts on the device. The command server copies g_pSetupCallBack into every
// session; the request handlers call the slots through session->ops. Results
// are 1 for success and 0 for failure unless a slot says otherwise.
//
// The table itself, its callbacks and the definition of g_pSetupCallBack live
// with the operations (factory/ops/).
#include "tlib_session.h"

struct FactureDeviceInfo;
struct FactureTest4GInfo;

using TlibConnOp = int (*)(TlibConn *conn);
using TlibSessionOp = int (*)(TlibSession *session);
using TlibSetOp = int (*)(TlibSession *session, const char *value, int length);
using TlibGetOp = int (*)(TlibSession *session, char *out, int out_size);

struct TlibOps {
  int (*facture_LoginCheck)(TlibSession *unused, void *reserved, const char *password, int length);  // 0
  TlibConnOp OnReplyLogin;    // 1
  TlibConnOp OnRegist;        // 2
  TlibConnOp OnReplyRegist;   // 3
  TlibConnOp OnUpdateTime;    // 4
  TlibConnOp OnReplyTime;     // 5
  TlibConnOp OnHeartBeat;     // 6
  TlibConnOp OnAskSDP;        // 7
  TlibConnOp OnReplyAskSDP;   // 8
  TlibConnOp unused9;         // 9
  TlibConnOp OnReplyAskData;  // 10
  TlibConnOp unused11;        // 11
  TlibConnOp OnReplyTranSfer; // 12
  int (*OnGetAbility)(TlibSession *session, void *out, int out_size, char *code, int code_size);  // 13
  TlibSetOp OnWriteLineMac;      // 14
  TlibSetOp OnWriteWirelessMac;  // 15
  int (*OnGetDeviceInfo)(TlibSession *session, FactureDeviceInfo *out);  // 16
  TlibSetOp OnSetTime;        // 17
  TlibSetOp OnSetTimeZone;    // 18
  TlibSetOp OnSetLightState;  // 19
  TlibSetOp OnSetNightVision; // 20
  TlibGetOp OnGetADCValue;    // 21
  TlibGetOp OnWifiThroughput; // 22
  TlibSetOp OnSetAPInfo;      // 23
  int (*OnCheckWifiInfo)(TlibSession *session, const char *value);  // 24
  TlibSessionOp unused25;     // 25
  TlibSetOp OnStartIntercom;  // 26
  int (*OnIntercomState)(TlibSession *session, ProtoMsg *msg, const char *client, int client_length);  // 27
  TlibSessionOp OnIntercom;       // 28
  TlibSessionOp OnStartPlayYelp;  // 29
  TlibSessionOp OnStopPlayYelp;   // 30
  TlibGetOp OnGetWifiInfo;        // 31
  TlibSetOp OnSetWifiInfo;        // 32
  void (*OnConfigSetup)(TlibSession *session, int reserved);  // 33
  TlibGetOp OnGetDnsName;         // 34
  TlibSetOp OnSetDnsName;         // 35
  TlibSessionOp OnFormatTfCard;   // 36
  int (*OnLookTfCardSpace)(TlibSession *session, char *out);  // 37: 45 bytes
  TlibSetOp facture_WriteId;      // 38
  TlibGetOp OnGetCurTempHum;      // 39
  TlibSessionOp OnReset;          // 40
  int (*OnTest4G)(TlibSession *session, FactureTest4GInfo *out);  // 41
};
static_assert(sizeof(TlibOps) == 42 * sizeof(void *));
static_assert(offsetof(TlibOps, OnConfigSetup) == 33 * sizeof(void *));

// The operations table in force (null: no operations; logins are refused).
extern TlibOps *g_pSetupCallBack;
