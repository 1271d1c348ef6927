#include "stream_assembler.h"

#include <cstring>

#include "nvr_data.h"
#include "utils_log.h"
#include "wire_pending.h"

namespace {
constexpr uint8_t kMagic[4] = {'Q', 'O', 'R', 'C'};

uint32_t read_le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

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
  while (at + 4 <= size_ && std::memcmp(buf_.data() + at, kMagic, 4) != 0) at++;
  if (at + 4 > size_) {
    // No magic: the last three bytes may begin one.
    drop_front(at);
    LOG_T("find_flag[%d] m_buffering_size:%d", 0, size_);
    return false;
  }
  int avail = size_ - at;
  if (avail < NVR_MSG_HEAD_LEN) {
    drop_front(at);
    LOG_T("find_flag[%d] not enough  Omvex_msg_head_t m_buffering_size:%d", 1, size_);
    return false;
  }
  const uint8_t *head = buf_.data() + at;
  uint32_t size = read_le32(head + 9);
  if (static_cast<uint64_t>(avail) < NVR_MSG_HEAD_LEN + static_cast<uint64_t>(size)) {
    drop_front(at);
    LOG_T("find_flag[%d] size:%d[%d] not enough m_buffering_size:%d", 1, static_cast<int>(size),
          static_cast<int>(size), size_);
    return false;
  }
  if (size > static_cast<uint32_t>(OMVEX_MSG_DATA_LEN)) {
    LOG_W("msg size %d > OMVEX_MSG_DATA_LEN:%d", static_cast<int>(size), OMVEX_MSG_DATA_LEN);
    size_ = 0;
    return false;
  }
  uint8_t element[NVR_MSG_ELEM_LEN] = {};
  int whole = NVR_MSG_HEAD_LEN + static_cast<int>(size);
  std::memcpy(element, head, static_cast<size_t>(whole));
  drop_front(at + whole);
  on_packet(element);
  return true;
}
