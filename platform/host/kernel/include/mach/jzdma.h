#ifndef HOST_MACH_JZDMA_H
#define HOST_MACH_JZDMA_H
/* The SoC's DMA controller channels: each serves one request type. */
#include <linux/dmaengine.h>
struct jzdma_channel {
  struct dma_chan chan;
  int type; /* request type, e.g. 24 for SSI1 */
};
#define to_jzdma_chan(c) container_of((c), struct jzdma_channel, chan)
#endif
