#ifndef HOST_LINUX_CLK_H
#define HOST_LINUX_CLK_H
/* Clocks by name; the host board sets their rates (host_kernel.h). */
#include <linux/device.h>
#ifdef __cplusplus
extern "C" {
#endif
struct clk;
struct clk *clk_get(struct device *dev, const char *id);
void clk_put(struct clk *clk);
int clk_enable(struct clk *clk);
void clk_disable(struct clk *clk);
unsigned long clk_get_rate(struct clk *clk);
int clk_set_rate(struct clk *clk, unsigned long rate);
#ifdef __cplusplus
}
#endif
#endif
