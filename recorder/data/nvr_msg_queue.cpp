// The send queue: every message of the camera waits here until the message
// task has handed it to the transport.
#include <algorithm>
#include <cstring>

#include "nvr_data_state.h"
#include "nvr_tx.h"
#include "omvex_msg.h"
#include "utils_log.h"

int NVR_message_push(const void *element) {
  array_queue *q = nvr_data().send_queue;
  if (q == nullptr || element == nullptr) return -1;
  // Test and push as one step, so a full queue never drops an older message.
  cmtx_hold hold(q->mutex);
  if (array_queue_is_full(q) == 0) {
    LOG_E("message array queue is full !");
    return -1;
  }
  array_queue_push(q, element);
  return 0;
}

int NVR_Data_Send_Msg() {
  array_queue *q = nvr_data().send_queue;
  if (q == nullptr || array_queue_is_empty(q) == 0) return -1;
  if (g_NVR_tx_interface.get_status() == CONNECT_STATUS_LOST) return -1;
  uint8_t packet[NVR_MSG_ELEMENT_LEN];
  if (array_queue_front(q, packet) != 0) return -1;
  uint32_t size = omvex_head_read(packet).size;
  // Only this task takes elements out; a size the producer wrote wrong is cut
  // to the element.
  int len = OMVEX_MSG_HEAD_LEN + static_cast<int>(std::min<uint32_t>(size, NVR_MSG_ELEMENT_LEN - OMVEX_MSG_HEAD_LEN));
  if (g_NVR_tx_interface.send(NVR_TX_KIND_MSG, packet, len) != 0) return -1;
  array_queue_post(q);
  return 0;
}
