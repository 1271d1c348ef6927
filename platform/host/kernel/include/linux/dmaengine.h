#ifndef HOST_LINUX_DMAENGINE_H
#define HOST_LINUX_DMAENGINE_H
/* DMA engine slave channels. On the host the channels of a request type move
 * bytes between memory and the device model registered for that type
 * (host_kernel.h); completion callbacks run on the DMA completion thread with
 * interrupts off. As in the kernel, a channel is found only when it has every
 * capability of the request's mask (host channels are DMA_SLAVE and
 * DMA_PRIVATE), releasing a channel leaves its transfers running, and
 * dmaengine_terminate_all stops them. As on 3.10 (no dmaengine_synchronize),
 * it does not hold back a completion already scheduled: the callback of a
 * transfer that had finished still runs after terminate_all has returned. */
#include <linux/scatterlist.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef s32 dma_cookie_t;
enum dma_transaction_type {
  DMA_MEMCPY,
  DMA_XOR,
  DMA_PQ,
  DMA_XOR_VAL,
  DMA_PQ_VAL,
  DMA_MEMSET,
  DMA_INTERRUPT,
  DMA_SG,
  DMA_PRIVATE,
  DMA_ASYNC_TX,
  DMA_SLAVE,
  DMA_CYCLIC,
  DMA_INTERLEAVE,
  DMA_TX_TYPE_END,
};
enum dma_transfer_direction { DMA_MEM_TO_MEM, DMA_MEM_TO_DEV, DMA_DEV_TO_MEM, DMA_DEV_TO_DEV, DMA_TRANS_NONE };
enum dma_slave_buswidth {
  DMA_SLAVE_BUSWIDTH_UNDEFINED = 0,
  DMA_SLAVE_BUSWIDTH_1_BYTE = 1,
  DMA_SLAVE_BUSWIDTH_2_BYTES = 2,
  DMA_SLAVE_BUSWIDTH_4_BYTES = 4,
  DMA_SLAVE_BUSWIDTH_8_BYTES = 8,
};
enum dma_ctrl_flags {
  DMA_PREP_INTERRUPT = (1 << 0),
  DMA_CTRL_ACK = (1 << 1),
  DMA_COMPL_SKIP_SRC_UNMAP = (1 << 2),
  DMA_COMPL_SKIP_DEST_UNMAP = (1 << 3),
};
typedef struct {
  unsigned long bits[1];
} dma_cap_mask_t;
static inline void __dma_cap_set(enum dma_transaction_type tx_type, dma_cap_mask_t *dstp) {
  dstp->bits[0] |= 1UL << tx_type;
}
static inline void __dma_cap_zero(dma_cap_mask_t *dstp) { dstp->bits[0] = 0; }
#define dma_cap_set(tx, mask) __dma_cap_set((tx), &(mask))
#define dma_cap_zero(mask) __dma_cap_zero(&(mask))
struct dma_slave_config {
  enum dma_transfer_direction direction;
  dma_addr_t src_addr;
  dma_addr_t dst_addr;
  enum dma_slave_buswidth src_addr_width;
  enum dma_slave_buswidth dst_addr_width;
  u32 src_maxburst;
  u32 dst_maxburst;
  bool device_fc;
  unsigned int slave_id;
};
struct dma_device;
struct dma_chan {
  struct dma_device *device;
  dma_cookie_t cookie;
  dma_cookie_t completed_cookie;
  int chan_id;
  int client_count;
#ifdef __cplusplus
  void *private_; /* "private" to C; a keyword in the host's C++ */
#else
  void *private;
#endif
  void *host_engine;
};
typedef void (*dma_async_tx_callback)(void *dma_async_param);
struct dma_async_tx_descriptor {
  dma_cookie_t cookie;
  enum dma_ctrl_flags flags;
  dma_addr_t phys;
  struct dma_chan *chan;
  dma_cookie_t (*tx_submit)(struct dma_async_tx_descriptor *tx);
  dma_async_tx_callback callback;
  void *callback_param;
};
typedef bool (*dma_filter_fn)(struct dma_chan *chan, void *filter_param);
struct dma_chan *__dma_request_channel(const dma_cap_mask_t *mask, dma_filter_fn fn, void *fn_param);
#define dma_request_channel(mask, x, y) __dma_request_channel(&(mask), (x), (y))
void dma_release_channel(struct dma_chan *chan);
int dmaengine_slave_config(struct dma_chan *chan, struct dma_slave_config *config);
struct dma_async_tx_descriptor *dmaengine_prep_slave_sg(struct dma_chan *chan, struct scatterlist *sgl,
                                                        unsigned int sg_len, enum dma_transfer_direction dir,
                                                        unsigned long flags);
static inline dma_cookie_t dmaengine_submit(struct dma_async_tx_descriptor *desc) { return desc->tx_submit(desc); }
void dma_async_issue_pending(struct dma_chan *chan);
int dmaengine_terminate_all(struct dma_chan *chan);
#ifdef __cplusplus
}
#endif
#endif
