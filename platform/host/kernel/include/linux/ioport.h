/*
 * Describes a device's resources as flagged ranges.
 */
#ifndef HOST_LINUX_IOPORT_H
#define HOST_LINUX_IOPORT_H
#include <linux/kernel.h>
#define IORESOURCE_MEM 0x00000200
#define IORESOURCE_IRQ 0x00000400
#define IORESOURCE_DMA 0x00000800
struct resource {
  resource_size_t start;
  resource_size_t end;
  const char *name;
  unsigned long flags;
};
/* end is inclusive, hence the + 1: 0x1000 to 0x1FFF gives 0x1000. */
static inline resource_size_t resource_size(const struct resource *r) { return r->end - r->start + 1; }
#endif
