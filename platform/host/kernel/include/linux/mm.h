#ifndef HOST_LINUX_MM_H
#define HOST_LINUX_MM_H
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
#define PAGE_SHIFT 12
#define PAGE_SIZE (1UL << PAGE_SHIFT)
/* A user mapping being made. On the host the caller's mapping is the kernel
 * memory itself: the driver's mmap sets host_addr. */
struct vm_area_struct {
  unsigned long vm_start;
  unsigned long vm_end;
  unsigned long vm_pgoff;
  unsigned long vm_flags;
  unsigned long vm_page_prot;
  void *host_addr;
};
#define pgprot_noncached(p) (p)
#ifdef __cplusplus
}
#endif
#endif
