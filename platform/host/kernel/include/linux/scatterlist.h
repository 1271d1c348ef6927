#ifndef HOST_LINUX_SCATTERLIST_H
#define HOST_LINUX_SCATTERLIST_H
#include <linux/kernel.h>
#include <string.h>
typedef u64 dma_addr_t;
struct scatterlist {
  dma_addr_t dma_address;
  unsigned int length;
  unsigned int offset;
};
#define sg_dma_address(sg) ((sg)->dma_address)
#define sg_dma_len(sg) ((sg)->length)
static inline void sg_init_table(struct scatterlist *sgl, unsigned int nents) { memset(sgl, 0, sizeof(*sgl) * nents); }
#endif
