/*
 * Declares the kernel's allocation and free calls with the flag bits that callers pass to them.
 */
#ifndef HOST_LINUX_SLAB_H
#define HOST_LINUX_SLAB_H
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
#define GFP_KERNEL 0x10u
#define GFP_ATOMIC 0x20u
#define GFP_DMA 0x01u
#define __GFP_ZERO 0x8000u
void *kmalloc(size_t size, gfp_t flags);
void *kzalloc(size_t size, gfp_t flags);
void kfree(const void *p);
#ifdef __cplusplus
}
#endif
#endif
