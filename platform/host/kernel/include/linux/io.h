#ifndef HOST_LINUX_IO_H
#define HOST_LINUX_IO_H
/* Memory-mapped I/O. On the host ioremap hands out a cookie for a register
 * window that a device model registered for the physical range
 * (host_kernel.h); readl and writel reach the model. */
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
void __iomem *ioremap(phys_addr_t offset, unsigned long size);
#define ioremap_nocache(o, s) ioremap((o), (s))
void iounmap(volatile void __iomem *addr);
u32 readl(const volatile void __iomem *addr);
void writel(u32 value, volatile void __iomem *addr);
#define CKSEG1ADDR(a) ((unsigned long)(a) | 0xa0000000UL)
#ifdef __cplusplus
}
#endif
#endif
