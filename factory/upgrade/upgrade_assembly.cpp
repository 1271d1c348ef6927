// Assembly of an uploaded image from its numbered packets.
#include <new>

#include "upgrade_packet.h"
#include "utils_log.h"
#include <cstring>

void upgrade_assembly::reset() {
  image.reset();
  total = 0;
  received = 0;
}

// Appends data in order of arrival; the sequence is no offset. With a total of 100000, packets of
// 36864, 36864 and 26272 bytes end in complete.
upgrade_take upgrade_assembly::take(const UpgradePacketHead &head, const uint8_t *data, int data_len) {
  if (data_len < 1 || data_len > UPGRADE_DATA_MAX || data == nullptr) return upgrade_take::dropped;
  if (head.sequence == UPGRADE_SEQ_FIRST) {
    LOG_W("First pack ==================");
    reset();
    has_last_middle = false;
    // By now the previous image is gone, even if this packet is dropped. As data_len is at least
    // 1, the size allocated is positive.
    if (head.total_size < data_len || head.total_size > UPGRADE_IMAGE_MAX) return upgrade_take::dropped;
    image.reset(new (std::nothrow) uint8_t[static_cast<size_t>(head.total_size)]);
    if (!image) {
      LOG_E("!!!!! malloc error");
      return upgrade_take::no_memory;
    }
    total = head.total_size;
    std::memcpy(image.get(), data, static_cast<size_t>(data_len));
    received = data_len;
    return upgrade_take::taken;
  }
  bool last = head.sequence == UPGRADE_SEQ_LAST;
  if (last) LOG_W("Last pack ==================");
  // Only inside the image of this transfer.
  if (!image || head.total_size != total || data_len > total - received) return upgrade_take::dropped;
  if (!last) {
    // Only a direct repeat is caught: after 5, 6, another 5 is appended.
    if (has_last_middle && head.sequence == last_middle) return upgrade_take::dropped;
    last_middle = head.sequence;
    has_last_middle = true;
  }
  std::memcpy(image.get() + received, data, static_cast<size_t>(data_len));
  received += data_len;
  if (!last) return upgrade_take::taken;
  // The image stays held for the caller, who resets it after use; until then further middle or
  // last packets find no room and are dropped.
  if (received == total) return upgrade_take::complete;
  reset();
  return upgrade_take::lost;
}
