/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Host loading of the vantrx module: its init and exit entry points, for
 * camd::kernel::insmod("vantrx", kmod_vantrx_init, kmod_vantrx_exit).
 */
#ifndef VANTRX_MODULE_H
#define VANTRX_MODULE_H
#ifdef __cplusplus
extern "C" {
#endif
int kmod_vantrx_init(void);
void kmod_vantrx_exit(void);
#ifdef __cplusplus
}
#endif
#endif
