// The receive side: the recorder's short messages are reassembled into
// packets; upgrade blocks are stored at once, message packets queued for the
// receive thread, and every packet is shown to the transport (heartbeats).
#include <cstring>

#include "nvr_data_state.h"
#include "nvr_tx.h"
#include "nvr_upgrade.h"
#include "omvex_msg.h"

namespace {

void on_packet(const uint8_t *element) {
  NvrDataState &d = nvr_data();
  Omvex_msg_head_t head = omvex_head_read(element);
  uint8_t type = head.type;
  uint32_t size = head.size;
  const uint8_t *payload = element + OMVEX_MSG_HEAD_LEN;
  if (type == PKG_TYPE_UPGRADE_DATA) {
    NVR_Upgrade_Data_Put(payload, static_cast<int>(size), head.sequence);
  } else if (type != PKG_TYPE_HEARTBEAT && d.recv_queue != nullptr) {
    // Test and push as one step: a full queue drops this packet, not an older one.
    cmtx_hold hold(d.recv_queue->mutex);
    if (array_queue_is_full(d.recv_queue) != 0) array_queue_push(d.recv_queue, element);
  }
  g_NVR_tx_interface.on_packet(type, payload, static_cast<int>(size));
}

}  // namespace

int NVR_data_on_msg(const void *data, int len) {
  nvr_data().assembler.feed(data, len, on_packet);
  return 0;
}

void NVR_data_recv_element(const uint8_t *element) {
  NVR_cmd_handler_t handler = nvr_data().cmd_handler.load();
  Omvex_msg_head_t head = omvex_head_read(element);
  if (head.type != PKG_TYPE_MSG || handler == nullptr) return;
  // The assembler let no size above the largest payload through.
  handler(element + OMVEX_MSG_HEAD_LEN, static_cast<int>(head.size));
}
