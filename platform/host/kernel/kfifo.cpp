// Byte FIFOs.
#include <cstring>
#include <string>

#include "kernel_internal.h"

extern "C" {
#include <linux/kfifo.h>
#include <linux/slab.h>
}

using camd::kernel::internal::live_add;
using camd::kernel::internal::should_fail;
using camd::kernel::internal::trace;

extern "C" {

// Implements a byte ring whose capacity is a power of two, so an index becomes a buffer offset
// with a mask. The in and out counters run freely and are masked only where the buffer is touched:
// writing advances in, reading advances out, and a peek copies without advancing. A null data
// pointer marks a FIFO without a buffer, for which transfers return 0 and freeing does nothing. No
// lock guards the counters here, so threads that share a FIFO must take turns by their own means.
int host_kfifo_alloc(struct kfifo *fifo, unsigned int size, gfp_t gfp) {
  fifo->in = fifo->out = 0;
  fifo->mask = 0;
  fifo->data = nullptr;
  if (size < 2) return -EINVAL;
  // Rounds up to a power of two: size 5 steps through 1, 2, 4 and 8, giving a capacity of 8 and a
  // mask of 7.
  unsigned int cap = 1;
  while (cap < size) cap <<= 1;
  if (should_fail("kfifo_alloc")) return -ENOMEM;
  fifo->data = static_cast<unsigned char *>(kmalloc(cap, gfp));
  if (fifo->data == nullptr) return -ENOMEM;
  fifo->mask = cap - 1;
  live_add("kfifo", 1);
  trace("kfifo_alloc " + std::to_string(cap));
  return 0;
}

void host_kfifo_free(struct kfifo *fifo) {
  if (fifo->data == nullptr) return;
  trace("kfifo_free " + std::to_string(fifo->mask + 1));
  kfree(fifo->data);
  live_add("kfifo", -1);
  fifo->data = nullptr;
  fifo->in = fifo->out = fifo->mask = 0;
}

static void copy_out(struct kfifo *fifo, void *buf, unsigned int len) {
  unsigned int size = fifo->mask + 1;
  unsigned int off = fifo->out & fifo->mask;
  // first is what fits before the end of the buffer; the rest continues at its start. With size 8,
  // out at 6 and len 5, first is 2 and the second copy takes 3 bytes from offset 0.
  unsigned int first = len < size - off ? len : size - off;
  std::memcpy(buf, fifo->data + off, first);
  std::memcpy(static_cast<unsigned char *>(buf) + first, fifo->data, len - first);
}

unsigned int host_kfifo_in(struct kfifo *fifo, const void *buf, unsigned int len) {
  if (fifo->data == nullptr) return 0;
  unsigned int avail = kfifo_avail(fifo);
  // A full or nearly full FIFO takes only part of the data, so the caller must look at the
  // returned count.
  if (len > avail) len = avail;
  unsigned int size = fifo->mask + 1;
  unsigned int off = fifo->in & fifo->mask;
  unsigned int first = len < size - off ? len : size - off;
  std::memcpy(fifo->data + off, buf, first);
  std::memcpy(fifo->data, static_cast<const unsigned char *>(buf) + first, len - first);
  fifo->in += len;
  return len;
}

unsigned int host_kfifo_out_peek(struct kfifo *fifo, void *buf, unsigned int len) {
  if (fifo->data == nullptr) return 0;
  unsigned int have = kfifo_len(fifo);
  if (len > have) len = have;
  copy_out(fifo, buf, len);
  return len;
}

unsigned int host_kfifo_out(struct kfifo *fifo, void *buf, unsigned int len) {
  len = host_kfifo_out_peek(fifo, buf, len);
  fifo->out += len;
  return len;
}

}  // extern "C"
