#ifndef HOST_LINUX_IRQFLAGS_H
#define HOST_LINUX_IRQFLAGS_H
/* "Interrupts off" on the uniprocessor camera: on the host one recursive lock
 * that the interrupt, DMA-completion and timer contexts also hold while their
 * handlers run. Code holding it must not sleep. */
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
void host_local_irq_disable(void);
void host_local_irq_enable(void);
#define local_irq_save(flags) \
  do {                        \
    (flags) = 1;              \
    host_local_irq_disable(); \
  } while (0)
#define local_irq_restore(flags) \
  do {                           \
    (void)(flags);               \
    host_local_irq_enable();     \
  } while (0)
#define local_irq_disable() host_local_irq_disable()
#define local_irq_enable() host_local_irq_enable()
#ifdef __cplusplus
}
#endif
#endif
