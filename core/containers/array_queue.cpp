#include "array_queue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

char *slot(array_queue *q, int i) {
  return static_cast<char *>(q->slots) + static_cast<size_t>(i) * static_cast<size_t>(q->elem_size);
}

bool empty(const array_queue *q) { return q->head == q->tail; }
bool full(const array_queue *q) { return (q->tail + 1) % q->slot_count == q->head; }

}  // namespace

array_queue *array_queue_create(int capacity, int elem_size) {
  if (capacity <= 0 || elem_size <= 0 || capacity == std::numeric_limits<int>::max()) return nullptr;
  const size_t slots = static_cast<size_t>(capacity) + 1;
  if (slots > SIZE_MAX / static_cast<size_t>(elem_size)) return nullptr;
  auto *q = static_cast<array_queue *>(std::calloc(1, sizeof(array_queue)));
  if (q == nullptr) return nullptr;
  q->slots = std::calloc(slots, static_cast<size_t>(elem_size));
  q->mutex = cmtx_create();
  if (q->slots == nullptr || q->mutex == nullptr) {
    std::free(q->slots);
    cmtx_delete(q->mutex);
    std::free(q);
    return nullptr;
  }
  q->slot_count = capacity + 1;
  q->elem_size = elem_size;
  return q;
}

void array_queue_destory(array_queue *q) {
  if (q == nullptr) return;
  cmtx_delete(q->mutex);
  std::free(q->slots);
  std::free(q);
}

int array_queue_push(array_queue *q, const void *elem) {
  if (q == nullptr || elem == nullptr) return -1;
  cmtx_hold hold(q->mutex);
  if (full(q)) q->head = (q->head + 1) % q->slot_count;
  char *s = slot(q, q->tail);
  std::memset(s, 0, q->elem_size);
  std::memcpy(s, elem, q->elem_size);
  q->tail = (q->tail + 1) % q->slot_count;
  return 0;
}

int array_queue_pop(array_queue *q, void *out) {
  if (q == nullptr || out == nullptr) return -1;
  cmtx_hold hold(q->mutex);
  if (empty(q)) return -1;
  std::memcpy(out, slot(q, q->head), q->elem_size);
  q->head = (q->head + 1) % q->slot_count;
  return 0;
}

int array_queue_front(array_queue *q, void *out) {
  if (q == nullptr || out == nullptr) return -1;
  cmtx_hold hold(q->mutex);
  if (empty(q)) return -1;
  std::memcpy(out, slot(q, q->head), q->elem_size);
  return 0;
}

int array_queue_post(array_queue *q) {
  if (q == nullptr) return -1;
  cmtx_hold hold(q->mutex);
  if (empty(q)) return -1;
  q->head = (q->head + 1) % q->slot_count;
  return 0;
}

void array_queue_reset(array_queue *q) {
  if (q == nullptr) return;
  cmtx_hold hold(q->mutex);
  q->head = q->tail;
}

int array_queue_size(array_queue *q) {
  if (q == nullptr) return -1;
  cmtx_hold hold(q->mutex);
  return (q->slot_count + q->tail - q->head) % q->slot_count;
}

int array_queue_is_empty(array_queue *q) {
  if (q == nullptr) return 0;
  cmtx_hold hold(q->mutex);
  return empty(q) ? 0 : -1;
}

int array_queue_is_full(array_queue *q) {
  if (q == nullptr) return -1;
  cmtx_hold hold(q->mutex);
  return full(q) ? 0 : -1;
}
