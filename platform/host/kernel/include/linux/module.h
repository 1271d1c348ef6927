/*
 * Lets module declarations compile on the host, where THIS_MODULE is a null pointer and some
 * annotations expand to nothing.
 */
#ifndef HOST_LINUX_MODULE_H
#define HOST_LINUX_MODULE_H
#include <linux/init.h>

struct module {
  const char *name;
};
#define THIS_MODULE ((struct module *)0)
#define MODULE_LICENSE(s) static const char __module_license[] __attribute__((unused)) = s
#define MODULE_ALIAS(s) static const char __module_alias[] __attribute__((unused)) = s
#define MODULE_AUTHOR(s)
#define MODULE_DESCRIPTION(s)
#define MODULE_VERSION(s)
#endif
