/* SPDX-License-Identifier: GPL-2.0 */
/* The fixed clocks' device-tree set-up, shared with their platform drivers. */
#ifndef _DRIVERS_CLK_CLK_FIXED_H
#define _DRIVERS_CLK_CLK_FIXED_H

#include <norva/clk-provider.h>

__BEGIN_DECLS
/* Registers node's clock and its provider: the clock, or -EIO (missing property) or the error. */
struct clk *_of_fixed_clk_setup(struct device_node *node);
struct clk *_of_fixed_factor_clk_setup(struct device_node *node);
__END_DECLS

#endif /* _DRIVERS_CLK_CLK_FIXED_H */
