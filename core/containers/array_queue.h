#pragma once
// A fixed ring of fixed-size elements that drops its oldest element when full,
// so a push never fails for lack of room. Every operation makes its test and
// its change under the queue's mutex as one step.
#include "cmtx.h"

struct array_queue {
  void *slots;     // slot_count * elem_size bytes
  int slot_count;  // capacity + 1
  int elem_size;
  int tail;        // next slot to write
  int head;        // oldest element
  cmtx mutex;
};

// A queue for capacity elements of elem_size bytes; NULL when either is not
// positive, the size overflows or memory runs out.
array_queue *array_queue_create(int capacity, int elem_size);
// Frees the queue; NULL is ignored.
void array_queue_destory(array_queue *q);

// 0 (the oldest element is dropped first when full), -1 for NULL q or elem.
int array_queue_push(array_queue *q, const void *elem);
// Copies the oldest element to out and removes it: 0, or -1 when empty / NULL.
int array_queue_pop(array_queue *q, void *out);
// Copies the oldest element without removing it: 0, or -1 when empty / NULL.
int array_queue_front(array_queue *q, void *out);
// Removes the oldest element without copying it: 0, or -1 when empty / NULL.
int array_queue_post(array_queue *q);
void array_queue_reset(array_queue *q);
// Number of elements; -1 for NULL.
int array_queue_size(array_queue *q);
// Predicates in the inverted form: 0 means yes.
// 0 when empty (or NULL), -1 when it holds elements.
int array_queue_is_empty(array_queue *q);
// 0 when full, -1 when not full (or NULL).
int array_queue_is_full(array_queue *q);
