/*
 * Models the kernel's struct device for host drivers: a driver keeps its own state in driver_data
 * through the drvdata helpers, and its messages go through the dev_* calls, whose arguments are
 * checked against the format at compile time.
 */
#ifndef HOST_LINUX_DEVICE_H
#define HOST_LINUX_DEVICE_H
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
struct device {
  struct device *parent;
  const char *init_name;
  void *platform_data;
  void *driver_data;
  /* A pointer, unlike coherent_dma_mask, so the mask it points to must live as long as the device
     uses it. */
  u64 *dma_mask;
  u64 coherent_dma_mask;
  void (*release)(struct device *dev);
  const char *host_name;   /* set when the device is registered */
  const char *host_driver; /* the bound driver's name */
};
static inline void *dev_get_drvdata(const struct device *dev) { return dev->driver_data; }
static inline void dev_set_drvdata(struct device *dev, void *data) { dev->driver_data = data; }
const char *dev_name(const struct device *dev);
const char *dev_driver_string(const struct device *dev);
/* Messages prefixed with the driver's and the device's names, as
 * "vantrx_spi vantrx_spi.0: ...". */
int dev_printk(const char *level, const struct device *dev, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
int dev_err(const struct device *dev, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int dev_warn(const struct device *dev, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int dev_notice(const struct device *dev, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int _dev_info(const struct device *dev, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
#define dev_info(dev, fmt, ...) _dev_info(dev, fmt, ##__VA_ARGS__)
/* The dead branch prints nothing and never evaluates the arguments, yet the compiler still checks
   them against the format; do/while (0) keeps the macro a single statement under an unbraced if. */
#define dev_dbg(dev, fmt, ...)      \
  do {                              \
    if (0) _dev_info(dev, fmt, ##__VA_ARGS__); \
  } while (0)
#ifdef __cplusplus
}
#endif
#endif
