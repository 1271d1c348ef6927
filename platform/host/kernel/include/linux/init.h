#ifndef HOST_LINUX_INIT_H
#define HOST_LINUX_INIT_H
/* module_init(fn) / module_exit(fn) give the host loader the module's entry
 * points as kmod_<KBUILD_MODNAME>_init / _exit (declared by the module's own
 * host-loading header); see host_kernel.h for insmod and rmmod. */
#include <linux/kernel.h>

#define HOST_KMOD_CAT2(a, b, c) kmod_##a##b##c
#define HOST_KMOD_CAT(a, b, c) HOST_KMOD_CAT2(a, b, c)
#define module_init(fn) \
  int HOST_KMOD_CAT(KBUILD_MODNAME, _, init)(void); \
  int HOST_KMOD_CAT(KBUILD_MODNAME, _, init)(void) { return fn(); }
#define module_exit(fn) \
  void HOST_KMOD_CAT(KBUILD_MODNAME, _, exit)(void); \
  void HOST_KMOD_CAT(KBUILD_MODNAME, _, exit)(void) { fn(); }
#endif
