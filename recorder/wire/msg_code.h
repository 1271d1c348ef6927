#pragma once
// The message code head at the start of every message packet's payload, and
// the message codes. The body after the code head is the protobuf encoding of
// the message the code names (package "kelvano.messages").
#include <cstddef>
#include <cstdint>

struct __attribute__((packed)) msg_code_head_t {
  int32_t msg_code;  // MSG_CODE_*
  uint8_t fixed[4];  // written as 2, 1, 0, 0; never examined on receipt
};
static_assert(sizeof(msg_code_head_t) == 8);
static_assert(offsetof(msg_code_head_t, fixed) == 4);

inline constexpr int MSG_CODE_HEAD_LEN = 8;
inline constexpr uint8_t MSG_CODE_HEAD_FIXED[4] = {2, 1, 0, 0};

// Requests of the recorder (R to C) and the camera's direct replies (C to R).
inline constexpr int32_t MSG_CODE_START_LIVE_STREAM = 1;         // StartLiveStream
inline constexpr int32_t MSG_CODE_STOP_LIVE_STREAM = 3;          // no body
inline constexpr int32_t MSG_CODE_REQUEST_KEY_FRAME = 5;         // no body
inline constexpr int32_t MSG_CODE_SET_SYSTEM_TIME = 7;           // SetSystemTime
inline constexpr int32_t MSG_CODE_CAMERA_UPGRADE = 9;            // CameraUpgrade
inline constexpr int32_t MSG_CODE_CAMERA_UPGRADE_RESP = 10;      // CameraUpgradeResp (C to R)
inline constexpr int32_t MSG_CODE_SET_CAM_MOTION_DETECT = 13;    // SetCamMotionDetect
inline constexpr int32_t MSG_CODE_SET_MIC_VOLUME = 17;           // SetMicVolume
inline constexpr int32_t MSG_CODE_SET_VIDEO_IMAGE = 21;          // SetVideoImage
inline constexpr int32_t MSG_CODE_SET_ANTI_FLICKER_MODE = 25;    // SetAntiFlickerMode
inline constexpr int32_t MSG_CODE_DELETE_PAIRING = 27;           // no body
inline constexpr int32_t MSG_CODE_SET_WIFI_PARAM = 29;           // SetWifiParam
inline constexpr int32_t MSG_CODE_SET_WIFI_PARAM_RESP = 30;      // SetWifiParamResp (C to R)
// Notifications of the camera (C to R) and the recorder's answer to the login.
inline constexpr int32_t MSG_CODE_DEVICE_LOGIN = 0x2001;          // DeviceLogin
inline constexpr int32_t MSG_CODE_DEVICE_LOGIN_RESP = 0x2002;     // DeviceLoginResp (R to C)
inline constexpr int32_t MSG_CODE_ALARM_MSG = 0x2003;             // AlarmMsg
inline constexpr int32_t MSG_CODE_MOTION_DETECT_AREA = 0x2004;    // MotionDetectArea
inline constexpr int32_t MSG_CODE_UPGRADE_RESULT = 0x2005;        // CameraUpgradeResp
inline constexpr int32_t MSG_CODE_UPGRADE_PKT_LOST_INFO = 0x2006; // CameraUpgradePktLostInfo
inline constexpr int32_t MSG_CODE_SIGNAL_STATE = 0x2007;          // SignalState

// Writes a code head (code, 2, 1, 0, 0) at buf (8 bytes).
void msg_code_head_write(void *buf, int32_t code);
// The code of the code head at buf.
int32_t msg_code_head_code(const void *buf);
