/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Clock consumers: handles to the clocks a device-tree node names in its
 * "clocks"/"clock-names", prepared and enabled around use, and their rates.
 * Only fixed-rate providers exist in this build.
 */
#ifndef _NORVA_CLK_H
#define _NORVA_CLK_H

#include <norva/compiler.h>
#include <norva/of.h>
#include <norva/types.h>

struct clk;
struct device;

__BEGIN_DECLS

/* The index-th clock of np: a handle, or an error pointer (-EPROBE_DEFER before its provider). */
struct clk *of_clk_get(struct device_node *np, int index);
/* The clock that "clock-names" calls name (the first clock for a NULL name). */
struct clk *of_clk_get_by_name(struct device_node *np, const char *name);
/* By device and connection name from the lookup table: -ENOENT, no table exists. */
struct clk *clk_get_sys(const char *dev_id, const char *con_id);
/* The number of entries in np's "clocks". */
int of_clk_get_parent_count(struct device_node *np);

[[nodiscard]] int clk_prepare(struct clk *clk);
void clk_unprepare(struct clk *clk);
[[nodiscard]] int clk_enable(struct clk *clk);
void clk_disable(struct clk *clk);
/* The rate in Hz; 0 for a null clock. */
unsigned long clk_get_rate(struct clk *clk);
void clk_put(struct clk *clk);
/* Whether the clock is prepared / enabled by anyone. */
bool __clk_is_prepared(struct clk *clk);
bool __clk_is_enabled(struct clk *clk);

/* Registers the device tree's clock providers that have a built-in driver (matches NULL: all). */
void of_clk_init(const struct of_device_id *matches);

__END_DECLS

#endif /* _NORVA_CLK_H */
