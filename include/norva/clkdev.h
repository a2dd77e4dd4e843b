/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The clock lookup table: entries naming a clock by device and connection
 * name, for consumers without a device-tree node. A NULL name in an entry
 * is a wildcard; the entry matching most names wins, the earliest on ties.
 */
#ifndef _NORVA_CLKDEV_H
#define _NORVA_CLKDEV_H

#include <norva/clk.h>
#include <norva/compiler.h>
#include <norva/list.h>

struct clk_hw;
struct device;

struct clk_lookup {
	struct list_head node;
	const char *dev_id;
	const char *con_id;
	struct clk *clk;
	struct clk_hw *clk_hw;
};

__BEGIN_DECLS
/* Appends caller-owned entries (clk_hw filled from clk). */
void clkdev_add(struct clk_lookup *cl);
void clkdev_add_table(struct clk_lookup *cl, size_t num);
/* Allocated entries (connection name up to 15, device name up to 19 characters); NULL on failure. */
__printf(3, 4) struct clk_lookup *clkdev_alloc(struct clk *clk, const char *con_id,
					       const char *dev_fmt, ...);
__printf(3, 4) struct clk_lookup *clkdev_hw_alloc(struct clk_hw *hw, const char *con_id,
						  const char *dev_fmt, ...);
__printf(3, 4) struct clk_lookup *clkdev_create(struct clk *clk, const char *con_id,
						const char *dev_fmt, ...);
__printf(3, 4) struct clk_lookup *clkdev_hw_create(struct clk_hw *hw, const char *con_id,
						   const char *dev_fmt, ...);
void clkdev_drop(struct clk_lookup *cl);
/* 0, the error of an error-pointer clk, or -ENOMEM. */
int clk_register_clkdev(struct clk *clk, const char *con_id, const char *dev_id);
int clk_hw_register_clkdev(struct clk_hw *hw, const char *con_id, const char *dev_id);
/* Adds alias/alias_dev_name for dev's con_id clock: 0, the lookup error, -ENODEV. */
int clk_add_alias(const char *alias, const char *alias_dev_name, const char *con_id,
		  struct device *dev);
__END_DECLS

#endif /* _NORVA_CLKDEV_H */
