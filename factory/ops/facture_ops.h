#pragma once
// The factory operations table (TlibOps, tlib_ops.h): the only way the factory
// protocol (command server and test requests) acts on the camera. 42 slots,
// one static table; g_pSetupCallBack points at it and the command server
// copies that pointer into every client session. Slot 33 is the only one
// written after start-up (by the facture module's set-up callback
// registration).
//
// The callbacks reach the camera, system and network modules through the SDK
// command bus, the boot loader's environment through vd_api_flashenv_read /
// _write, and run two outside programs (the Wi-Fi chip's efuse tool and date)
// without a shell. Every callback returns 1 for success and 0 for failure; a
// null session or output pointer gives 0 at once.
#include <cstddef>
#include <cstdint>

#include "tlib_ops.h"

// Output of slot 16: zero-terminated texts, cleared by the caller.
struct FactureDeviceInfo {
  char name[64];
  char uid[64];
  char wifi_mac[64];
  char line_mac[64];
  char dev_type[64];
  char fw[64];
  char hw[64];
  char all_safety[32];
  char loop_video[32];
  char wdr[32];
  char record_duration[32];
  char imei[32];
  char sim_num[32];
  char iccid1[32];
  char sim_center1[32];
  char iccid2[32];
  char sim_center2[32];
};
static_assert(sizeof(FactureDeviceInfo) == 768);
static_assert(offsetof(FactureDeviceInfo, all_safety) == 448);

// Output of slot 41.
struct FactureTest4GInfo {
  int32_t module;  // 3 Wi-Fi station, 2 modem answering, 1 no answer, 0 unknown
  int32_t sim;     // 1 ready, 2 failed, 0 unknown
  int32_t dial;    // 0 idle, 1 connected, 3 dialling, 2 other
  int32_t signal;  // dBm
};
static_assert(sizeof(FactureTest4GInfo) == 16);

// Room slot 37 fills: three decimal texts at bytes 0, 15 and 30.
inline constexpr int FACTURE_TF_SPACE_TEXT = 45;
inline constexpr int FACTURE_TF_SPACE_FIELD = 15;

// Slot 0: accepts a password of exactly the login password setting's bytes.
// Its first call creates the writer mutex of slots 14, 15 and 38.
int facture_LoginCheck(TlibSession *, void *, const char *password, int length);

// The login password setting of the factory tool (default "kovrin584").
// A null or empty password, or one longer than FACTURE_LOGIN_PASSWORD_MAX
// characters, is refused with -1; 0 otherwise.
inline constexpr int FACTURE_LOGIN_PASSWORD_MAX = 63;
int facture_login_password_set(const char *password);

// Decomposes a device identity with the facture parameters' uid_sscanf_param
// into out (64 bytes; at most 63 characters). 0 when the pattern read exactly
// one string; -1 when the parameters cannot be read, the pattern is not a
// single string conversion or reads nothing: out then holds the uid itself
// (cut at 63 characters).
inline constexpr int FACTURE_UID_TEXT = 64;
int DecompositionUid(int reserved, const char *uid, char *out);
