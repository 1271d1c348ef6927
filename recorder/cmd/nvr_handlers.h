#pragma once
// The handlers of the dispatcher's table. Each takes the protobuf body after
// the code head, the zeroed reply element the dispatcher owns and the code;
// 1 means a complete reply packet stands in reply, anything else no reply.
#include <cstdint>

int NVR_cmd_start_stream(const uint8_t *body, int body_len, uint8_t *reply, int code);
int NVR_cmd_stop_stream(const uint8_t *body, int body_len, uint8_t *reply, int code);
int NVR_request_key_frame(const uint8_t *body, int body_len, uint8_t *reply, int code);
int NVR_cmd_sync_time(const uint8_t *body, int body_len, uint8_t *reply, int code);
int NVR_cmd_login_response(const uint8_t *body, int body_len, uint8_t *reply, int code);
int NVR_cmd_motionparam_set(const uint8_t *body, int body_len, uint8_t *reply, int code);
int NVR_cmd_micparam_set(const uint8_t *body, int body_len, uint8_t *reply, int code);
int NVR_cmd_videoImageParam_set(const uint8_t *body, int body_len, uint8_t *reply, int code);
int NVR_cmd_Ntsc_Pal_set(const uint8_t *body, int body_len, uint8_t *reply, int code);
int NVR_cmd_Delete_Pairing(const uint8_t *body, int body_len, uint8_t *reply, int code);
int NVR_cmd_wifiParam_set(const uint8_t *body, int body_len, uint8_t *reply, int code);
