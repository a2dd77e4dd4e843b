/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Clock consumers: handles obtained by lookup (device tree or table),
 * prepared (may sleep) and enabled (atomic) around use, with rates, rate
 * ranges, exclusive rate claims, rate-change notifiers, parents, accuracy,
 * phase and duty cycle. A NULL handle is the dummy clock: every call on it
 * succeeds and does nothing. Context: process unless noted.
 */
#ifndef _NORVA_CLK_H
#define _NORVA_CLK_H

#include <norva/compiler.h>
#include <norva/notifier.h>
#include <norva/of.h>
#include <norva/types.h>

struct clk;
struct device;

/* Rate-change notification events, sent to subscribers of a clock. */
#define PRE_RATE_CHANGE 0x1
#define POST_RATE_CHANGE 0x2
#define ABORT_RATE_CHANGE 0x4
#define CLK_RATE_PRE_CHANGE PRE_RATE_CHANGE
#define CLK_RATE_POST_CHANGE POST_RATE_CHANGE
#define CLK_RATE_ABORT_CHANGE ABORT_RATE_CHANGE

/* One subscription record per consumer handle (the core keeps them). */
struct clk_notifier {
	struct clk *clk;
	struct srcu_notifier_head notifier_head;
	struct list_head node;
};

/* What a rate-change notifier receives. */
struct clk_notifier_data {
	struct clk *clk;
	unsigned long old_rate;
	unsigned long new_rate;
};

/* One element of a bulk request: the connection name and the handle got. */
struct clk_bulk_data {
	const char *id;
	struct clk *clk;
};

__BEGIN_DECLS

/* ---- lookup ---- */

/* The device-tree clock con_id of dev, else the table's: a handle, NULL or an error pointer. */
[[nodiscard]] struct clk *clk_get(struct device *dev, const char *con_id);
/* The table entry best matching dev_id/con_id: -ENOENT when none. */
[[nodiscard]] struct clk *clk_get_sys(const char *dev_id, const char *con_id);
/* The index-th clock of np: a handle, or an error pointer (-EPROBE_DEFER before its provider). */
[[nodiscard]] struct clk *of_clk_get(struct device_node *np, int index);
/* The clock that "clock-names" calls name (the first clock for a NULL name). */
[[nodiscard]] struct clk *of_clk_get_by_name(struct device_node *np, const char *name);
/* The number of entries in np's "clocks"; 0 when absent or malformed. */
int of_clk_get_parent_count(struct device_node *np);
/* Releases a handle got by any lookup. */
void clk_put(struct clk *clk);

/* Managed forms: put when dev is unbound. */
[[nodiscard]] struct clk *devm_clk_get(struct device *dev, const char *id);
[[nodiscard]] struct clk *devm_get_clk_from_child(struct device *dev, struct device_node *np,
						  const char *con_id);
void devm_clk_put(struct device *dev, struct clk *clk);

/* Bulk forms: all or nothing, undone in reverse order on failure. */
[[nodiscard]] int clk_bulk_get(struct device *dev, int num_clks, struct clk_bulk_data *clks);
[[nodiscard]] int devm_clk_bulk_get(struct device *dev, int num_clks, struct clk_bulk_data *clks);
void clk_bulk_put(int num_clks, struct clk_bulk_data *clks);
[[nodiscard]] int clk_bulk_prepare(int num_clks, const struct clk_bulk_data *clks);
void clk_bulk_unprepare(int num_clks, const struct clk_bulk_data *clks);
/* Atomic context allowed. */
[[nodiscard]] int clk_bulk_enable(int num_clks, const struct clk_bulk_data *clks);
void clk_bulk_disable(int num_clks, const struct clk_bulk_data *clks);

/* ---- gating ---- */

/* Prepares clk and its parents (may sleep): 0 or the provider's error. */
[[nodiscard]] int clk_prepare(struct clk *clk);
void clk_unprepare(struct clk *clk);
/* Enables a prepared clock and its parents (atomic): 0, -ESHUTDOWN if unprepared. */
[[nodiscard]] int clk_enable(struct clk *clk);
void clk_disable(struct clk *clk);
[[nodiscard]] int clk_prepare_enable(struct clk *clk);
void clk_disable_unprepare(struct clk *clk);
/* Whether the clock is prepared / enabled by anyone. */
bool __clk_is_prepared(struct clk *clk);
bool __clk_is_enabled(struct clk *clk);

/* ---- rates ---- */

/* The rate in Hz; 0 for a null clock or an orphan. */
unsigned long clk_get_rate(struct clk *clk);
/* The rate clk would get for rate, or a negative error. */
long clk_round_rate(struct clk *clk, unsigned long rate);
/* 0, -EBUSY (protected or vetoed), -EINVAL (not reachable in range). */
[[nodiscard]] int clk_set_rate(struct clk *clk, unsigned long rate);
[[nodiscard]] int clk_set_rate_exclusive(struct clk *clk, unsigned long rate);
int clk_rate_exclusive_get(struct clk *clk);
void clk_rate_exclusive_put(struct clk *clk);
/* This consumer's range: -EINVAL when min > max or disjoint from the others. */
[[nodiscard]] int clk_set_rate_range(struct clk *clk, unsigned long min, unsigned long max);
[[nodiscard]] int clk_set_min_rate(struct clk *clk, unsigned long rate);
[[nodiscard]] int clk_set_max_rate(struct clk *clk, unsigned long rate);
/* Subscribes nb to rate changes: -EINVAL for NULLs, -ENOMEM. */
[[nodiscard]] int clk_notifier_register(struct clk *clk, struct notifier_block *nb);
/* -EINVAL for NULLs, -ENOENT without a subscription, else the chain's result. */
int clk_notifier_unregister(struct clk *clk, struct notifier_block *nb);

/* ---- parents, accuracy, phase, duty cycle ---- */

/* 0, -EPERM, -EBUSY, -EINVAL, or the vetoing notifier's result. */
[[nodiscard]] int clk_set_parent(struct clk *clk, struct clk *parent);
/* The current parent's registration handle, or NULL. */
struct clk *clk_get_parent(struct clk *clk);
/* Whether parent is a possible parent of clk (true for NULLs). */
bool clk_has_parent(struct clk *clk, struct clk *parent);
long clk_get_accuracy(struct clk *clk);
/* degrees reduced into 0..359: 0, -EBUSY, -EINVAL without the operation. */
[[nodiscard]] int clk_set_phase(struct clk *clk, int degrees);
int clk_get_phase(struct clk *clk);
/* num/den with num <= den and den != 0, else -EINVAL. */
[[nodiscard]] int clk_set_duty_cycle(struct clk *clk, unsigned int num, unsigned int den);
int clk_get_scaled_duty_cycle(struct clk *clk, unsigned int scale);
/* Same pointer, or handles on the same clock. */
bool clk_is_match(const struct clk *p, const struct clk *q);

/* Registers the device tree's clock providers that have a built-in driver (matches NULL: all). */
void of_clk_init(const struct of_device_id *matches);

__END_DECLS

#endif /* _NORVA_CLK_H */
