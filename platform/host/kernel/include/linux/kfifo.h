/*
 * Keeps a byte queue's state as two counters and a mask. The inline helpers work out fill level
 * and free space from these alone, while allocation and copying go through the host_kfifo calls.
 * The helpers take no lock.
 */
#ifndef HOST_LINUX_KFIFO_H
#define HOST_LINUX_KFIFO_H
/* Byte FIFOs of the kernel's struct kfifo flavour: the size is rounded up to a
 * power of two; kfifo_in and kfifo_out copy as many bytes as fit / are there. */
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
struct kfifo {
  unsigned int in;
  unsigned int out;
  /* Size minus one: 15 for a 16-byte FIFO. */
  unsigned int mask;
  unsigned char *data;
};
int host_kfifo_alloc(struct kfifo *fifo, unsigned int size, gfp_t gfp);
void host_kfifo_free(struct kfifo *fifo);
unsigned int host_kfifo_in(struct kfifo *fifo, const void *buf, unsigned int len);
unsigned int host_kfifo_out(struct kfifo *fifo, void *buf, unsigned int len);
unsigned int host_kfifo_out_peek(struct kfifo *fifo, void *buf, unsigned int len);

#define kfifo_alloc(fifo, size, gfp) host_kfifo_alloc((fifo), (size), (gfp))
#define kfifo_free(fifo) host_kfifo_free(fifo)
#define kfifo_in(fifo, buf, n) host_kfifo_in((fifo), (buf), (n))
#define kfifo_out(fifo, buf, n) host_kfifo_out((fifo), (buf), (n))
#define kfifo_out_peek(fifo, buf, n) host_kfifo_out_peek((fifo), (buf), (n))
/* The data test matters because mask + 1 is at least 1 even for a zeroed, unallocated FIFO. */
static inline unsigned int kfifo_size(struct kfifo *f) { return f->data ? f->mask + 1 : 0; }
/* Unsigned subtraction survives counter wrap: in = 2 and out = 0xFFFFFFFE give 4. */
static inline unsigned int kfifo_len(struct kfifo *f) { return f->in - f->out; }
static inline unsigned int kfifo_avail(struct kfifo *f) { return kfifo_size(f) - kfifo_len(f); }
static inline bool kfifo_is_empty(struct kfifo *f) { return f->in == f->out; }
static inline bool kfifo_is_full(struct kfifo *f) { return kfifo_len(f) > f->mask; }
static inline void kfifo_reset(struct kfifo *f) { f->in = f->out = 0; }
static inline bool kfifo_initialized(struct kfifo *f) { return f->data != NULL; }
#ifdef __cplusplus
}
#endif
#endif
