/*
 * Describes DMA segments by bus address and length.
 */
#ifndef HOST_LINUX_SCATTERLIST_H
#define HOST_LINUX_SCATTERLIST_H
#include <linux/kernel.h>
#include <string.h>
struct scatterlist {
  unsigned long page_link;
  unsigned int offset;
  unsigned int length;
  dma_addr_t dma_address;
};
#define sg_dma_address(sg) ((sg)->dma_address)
#define sg_dma_len(sg) ((sg)->length)
/* Clears whole entries, so addresses and lengths must be filled in afterwards. */
static inline void sg_init_table(struct scatterlist *sgl, unsigned int nents) { memset(sgl, 0, sizeof(*sgl) * nents); }
#endif
