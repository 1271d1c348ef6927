#pragma once
// The recorder link's data path: the module's entry points are in
// module_entries.h; these are the ones its other parts call.
#include <cstddef>
#include <cstdint>

#include "omvex_msg.h"

// The receive and send queues hold this many elements.
inline constexpr int NVR_MSG_QUEUE_SLOTS = 15;
// The reassembly buffer of the recorder's byte stream.
inline constexpr int NVR_MSG_RECV_BUF_LEN = 50000;
inline constexpr int NVR_VIDEO_BUF_LEN = 153600;
inline constexpr int NVR_AUDIO_BUF_LEN = 1024;
// The packet head and the frame information in front of every media frame.
inline constexpr int NVR_MEDIA_HEAD_LEN = 14 + 56;

// The transport's receive callback: one checked short message's content.
int NVR_data_on_msg(const void *data, int len);
// Queues one complete 5134-byte element for the message task. 0, or -1 (and
// a log) when 15 are waiting.
int NVR_message_push(const void *element);
// Empties the three frame readers and forces key frames on channels 0 and 1.
int NVR_data_stream_start();

// The data path's parts, in bring-up order (the module entry points call them).
int NVR_data_deal_init();
int NVR_data_deal_start();
int NVR_data_deal_stop();
int NVR_data_deal_uninit();

// Called by the receive thread with the payload of every message packet.
typedef int (*NVR_cmd_handler_t)(const uint8_t *payload, int size);
