#include "stream_assembler.h"

#include <cstring>

#include "nvr_data.h"
#include "utils_log.h"
#include "omvex_msg.h"

StreamAssembler::StreamAssembler() : buf_(NVR_MSG_RECV_BUF_LEN) {}

void StreamAssembler::feed(const void *data, int len, const PacketFn &on_packet) {
  if (len < 0 || (len > 0 && data == nullptr)) return;
  if (static_cast<int64_t>(size_) + len > NVR_MSG_RECV_BUF_LEN) {
    LOG_W("handle->buffering_size+len %d > NVR_MSG_RECV_BUF_LEN:%d", size_ + len, NVR_MSG_RECV_BUF_LEN);
    size_ = 0;
    return;
  }
  if (len > 0) std::memcpy(buf_.data() + size_, data, static_cast<size_t>(len));
  size_ += len;
  while (size_ > 0 && parse_one(on_packet)) {
  }
}

void StreamAssembler::drop_front(int n) {
  std::memmove(buf_.data(), buf_.data() + n, static_cast<size_t>(size_ - n));
  size_ -= n;
}

bool StreamAssembler::parse_one(const PacketFn &on_packet) {
  if (size_ < 4) {
    LOG_T("find_flag[%d] m_buffering_size:%d", 0, size_);
    return false;
  }
  int at = 0;
  while (at + 4 <= size_ && !omvex_is_magic(buf_.data() + at)) at++;
  if (at + 4 > size_) {
    // No magic: the last three bytes may begin one.
    drop_front(at);
    LOG_T("find_flag[%d] m_buffering_size:%d", 0, size_);
    return false;
  }
  int avail = size_ - at;
  if (avail < OMVEX_MSG_HEAD_LEN) {
    drop_front(at);
    LOG_T("find_flag[%d] not enough  Omvex_msg_head_t m_buffering_size:%d", 1, size_);
    return false;
  }
  const uint8_t *head = buf_.data() + at;
  uint32_t size = omvex_head_read(head).size;
  // A head that announces more than any packet may carry is no head (stray
  // bytes that look like a magic, or a damaged one): it is refused as soon as
  // it is read, and the search goes on behind its magic. Waiting for the
  // bytes it announces would hold back every packet behind it.
  if (size > static_cast<uint32_t>(OMVEX_MSG_DATA_LEN)) {
    LOG_W("msg size %d > OMVEX_MSG_DATA_LEN:%d", static_cast<int>(size), OMVEX_MSG_DATA_LEN);
    drop_front(at + static_cast<int>(sizeof(OMVEX_MSG_MAGIC)));
    return true;
  }
  if (avail < OMVEX_MSG_HEAD_LEN + static_cast<int>(size)) {
    drop_front(at);
    LOG_T("find_flag[%d] size:%d[%d] not enough m_buffering_size:%d", 1, static_cast<int>(size),
          static_cast<int>(size), size_);
    return false;
  }
  uint8_t element[NVR_MSG_ELEMENT_LEN] = {};
  int whole = OMVEX_MSG_HEAD_LEN + static_cast<int>(size);
  std::memcpy(element, head, static_cast<size_t>(whole));
  drop_front(at + whole);
  on_packet(element);
  return true;
}
