#ifndef HOST_LINUX_DEVICE_H
#define HOST_LINUX_DEVICE_H
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
struct device {
  const char *init_name;
  void *platform_data;
  void *driver_data;
  u64 *dma_mask;
  u64 coherent_dma_mask;
  void (*release)(struct device *dev);
};
static inline void *dev_get_drvdata(const struct device *dev) { return dev->driver_data; }
static inline void dev_set_drvdata(struct device *dev, void *data) { dev->driver_data = data; }
#ifdef __cplusplus
}
#endif
#endif
