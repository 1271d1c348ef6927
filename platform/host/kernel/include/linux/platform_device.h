#ifndef HOST_LINUX_PLATFORM_DEVICE_H
#define HOST_LINUX_PLATFORM_DEVICE_H
/* Platform devices and drivers: registering a driver probes every registered
 * device of the same name (and the other way round). A driver whose
 * suppress_bind_attrs is set has no sysfs bind and unbind files: it is
 * unbound only by unregistering it or its device. */
#include <linux/device.h>
#include <linux/ioport.h>
#ifdef __cplusplus
extern "C" {
#endif
struct platform_device {
  const char *name;
  int id;
  struct device dev;
  u32 num_resources;
  struct resource *resource;
  int host_registered;
};
struct platform_driver {
  int (*probe)(struct platform_device *);
  int (*remove)(struct platform_device *);
  struct {
    const char *name;
    struct module *owner;
    bool suppress_bind_attrs;
  } driver;
  int host_registered;
};
int platform_device_register(struct platform_device *pdev);
void platform_device_unregister(struct platform_device *pdev);
/* Drops the reference taken by a registration that failed. */
void platform_device_put(struct platform_device *pdev);
int platform_driver_register(struct platform_driver *drv);
void platform_driver_unregister(struct platform_driver *drv);
struct resource *platform_get_resource(struct platform_device *pdev, unsigned int type, unsigned int num);
int platform_get_irq(struct platform_device *pdev, unsigned int num);
static inline void *platform_get_drvdata(const struct platform_device *pdev) { return pdev->dev.driver_data; }
static inline void platform_set_drvdata(struct platform_device *pdev, void *data) { pdev->dev.driver_data = data; }
#ifdef __cplusplus
}
#endif
#endif
