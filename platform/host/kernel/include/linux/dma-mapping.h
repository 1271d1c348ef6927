#ifndef HOST_LINUX_DMA_MAPPING_H
#define HOST_LINUX_DMA_MAPPING_H
/* Coherent DMA memory. On the host a DMA address is the buffer's own address. */
#include <linux/device.h>
#include <linux/mm.h>
#include <linux/scatterlist.h>
#ifdef __cplusplus
extern "C" {
#endif
#define DMA_BIT_MASK(n) (((n) == 64) ? ~0ULL : ((1ULL << (n)) - 1))
void *dma_alloc_coherent(struct device *dev, size_t size, dma_addr_t *handle, gfp_t gfp);
void dma_free_coherent(struct device *dev, size_t size, void *cpu_addr, dma_addr_t handle);
int dma_common_mmap(struct device *dev, struct vm_area_struct *vma, void *cpu_addr, dma_addr_t dma_addr,
                    size_t size);
#ifdef __cplusplus
}
#endif
#endif
