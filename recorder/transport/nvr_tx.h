#pragma once
// The transport table: the protocol side of the recorder link (data path,
// command handlers, upgrade) reaches the transport only through these ten
// slots. g_NVR_tx_interface holds the RF adapter's functions.
#include <cstdint>

#include "app_param.h"

// Send kinds of slot 2.
inline constexpr int NVR_TX_KIND_MSG = 0;
inline constexpr int NVR_TX_KIND_AUDIO = 1;
inline constexpr int NVR_TX_KIND_VIDEO = 2;

// Connection status (slots 4 and 5).
inline constexpr int CONNECT_STATUS_LOST = 0;
inline constexpr int CONNECT_STATUS_LINKED = 1;
inline constexpr int CONNECT_STATUS_LOGIN_FAILED = 2;
inline constexpr int CONNECT_STATUS_LOGGED_IN = 3;

// Pairing state of the adapter.
inline constexpr int PAIRING_STATE_IDLE = 0;
inline constexpr int PAIRING_STATE_STARTED = 1;
inline constexpr int PAIRING_STATE_READY = 2;
inline constexpr int PAIRING_STATE_DONE = 3;

// What the protocol side registers with the transport (copied by slot 3).
struct NVR_tx_callbacks_t {
  void (*recv_cb)(const void *data, int len);  // each checked short message's content
  int (*login_cb)();                           // sends the camera's login message
  int (*heartbeat_cb)();                       // queues a heartbeat packet (never called by RF)
};

// The login result handed with status 3 (not used by the RF adapter).
struct NVR_login_info_t {
  int protocol;  // 1 TCP, 2 UDP
  int port;
};

struct NVR_tx_interface_t {
  int (*init)(app_param *params);
  int (*uninit)();
  int (*send)(int kind, const void *packet, int len);
  int (*register_cb)(const NVR_tx_callbacks_t *callbacks);
  int (*set_status)(int status, const void *info);
  int (*get_status)();
  int (*on_packet)(uint8_t type, const void *payload, int size);
  int (*start_pairing)();
  void *reserved;  // empty slot
  int (*delete_pairing)();
};

// The table the protocol side calls. Not const: the slots are plain function
// pointers that a test of the protocol side may aim at a stand-in transport.
extern NVR_tx_interface_t g_NVR_tx_interface;

// The RF adapter's functions behind the table.
int NVR_Rf_TX_init(app_param *params);
int NVR_Rf_TX_uninit();
int QorDev_RfLib_Send_Checked(int kind, const void *packet, int len);
int NVR_Rf_Register_Cb(const NVR_tx_callbacks_t *callbacks);
int NVR_Rf_Set_Status(int status, const void *info);
int NVR_Rf_Get_Status();
int NVR_Rf_Heartbeat(uint8_t type, const void *payload, int size);
int NVR_Rf_PairStart();
int NVR_Rf_Delete_Pairing();
