// The static operations table and its slots that do nothing.
#include "ops_slots.h"

namespace factory_ops {
namespace {

int conn_nothing(TlibConn *) { return 1; }
int session_nothing(TlibSession *session) { return session == nullptr ? 0 : 1; }
int text_in_nothing(TlibSession *session, const char *, int) { return session == nullptr ? 0 : 1; }
// Leaves the caller's cleared buffer empty.
int text_out_nothing(TlibSession *session, char *out, int) { return session == nullptr || out == nullptr ? 0 : 1; }
int intercom_state(TlibSession *session, ProtoMsg *, const char *, int) { return session == nullptr ? 0 : 1; }

TlibOps g_ops = {
    facture_LoginCheck,  // 0
    conn_nothing,        // 1 OnReplyLogin
    conn_nothing,        // 2 OnRegist
    conn_nothing,        // 3 OnReplyRegist
    conn_nothing,        // 4 OnUpdateTime
    conn_nothing,        // 5 OnReplyTime
    conn_nothing,        // 6 OnHeartBeat
    conn_nothing,        // 7 OnAskSDP
    conn_nothing,        // 8 OnReplyAskSDP
    conn_nothing,        // 9 not used
    conn_nothing,        // 10 OnReplyAskData
    conn_nothing,        // 11 not used
    conn_nothing,        // 12 OnReplyTranSfer
    OnGetAbility,        // 13
    OnWriteLineMac,      // 14
    OnWriteWirelessMac,  // 15
    OnGetDeviceInfo,     // 16
    OnSetTime,           // 17
    OnSetTimeZone,       // 18
    OnSetLightState,     // 19
    OnSetNightVision,    // 20
    OnGetADCValue,       // 21
    text_out_nothing,    // 22 OnWifiThroughput
    text_in_nothing,     // 23 OnSetAPInfo
    OnCheckWifiInfo,     // 24
    session_nothing,     // 25 not used
    OnStartIntercom,     // 26
    intercom_state,      // 27 OnIntercomState
    session_nothing,     // 28 OnIntercom
    OnStartPlayYelp,     // 29
    OnStopPlayYelp,      // 30
    OnGetWifiInfo,       // 31
    OnSetWifiInfo,       // 32
    nullptr,             // 33 OnConfigSetup: registered through the facture module
    text_out_nothing,    // 34 OnGetDnsName
    text_in_nothing,     // 35 OnSetDnsName
    OnFormatTfCard,      // 36
    OnLookTfCardSpace,   // 37
    facture_WriteId,     // 38
    OnGetCurTempHum,     // 39
    OnReset,             // 40
    OnTest4G,            // 41
};

}  // namespace
}  // namespace factory_ops

TlibOps *g_pSetupCallBack = &factory_ops::g_ops;
