#pragma once
// The callbacks of the static operations table (tlib_ops_table.cpp), one
// file per group. Callers go through g_pSetupCallBack, never these names.
#include "facture_ops.h"

namespace factory_ops {

// Device identities and addresses (ops_identity.cpp).
int OnWriteLineMac(TlibSession *session, const char *mac, int size);
int OnWriteWirelessMac(TlibSession *session, const char *mac, int length);
int facture_WriteId(TlibSession *session, const char *id, int length);

// Device information and abilities (ops_device_info.cpp).
int OnGetAbility(TlibSession *session, void *out, int out_size, char *code, int code_size);
int OnGetDeviceInfo(TlibSession *session, FactureDeviceInfo *out);

// Clock and time zone (ops_time.cpp).
int OnSetTime(TlibSession *session, const char *time, int length);
int OnSetTimeZone(TlibSession *session, const char *value, int length);

// Board: light, night vision, ADC, speaker, card, temperature, reset
// (ops_board.cpp).
int OnSetLightState(TlibSession *session, const char *value, int length);
int OnSetNightVision(TlibSession *session, const char *value, int length);
int OnGetADCValue(TlibSession *session, char *out, int size);
int OnStartIntercom(TlibSession *session, const char *pcm, int length);
int OnStartPlayYelp(TlibSession *session);
int OnStopPlayYelp(TlibSession *session);
int OnFormatTfCard(TlibSession *session);
int OnLookTfCardSpace(TlibSession *session, char *out);
int OnGetCurTempHum(TlibSession *session, char *out, int size);
int OnReset(TlibSession *session);

// Wi-Fi and uplink (ops_wifi.cpp).
int OnCheckWifiInfo(TlibSession *session, const char *value);
int OnGetWifiInfo(TlibSession *session, char *out, int size);
int OnSetWifiInfo(TlibSession *session, const char *value, int length);
int OnTest4G(TlibSession *session, FactureTest4GInfo *out);

}  // namespace factory_ops
