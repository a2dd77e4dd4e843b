/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The clock core's own records and the calls its files share. Every node
 * lives in exactly one place: its parent's children, the root list (no
 * possible parents) or the orphan list. The tree's shape, the prepare
 * counts, rates, parents, protections and subscriptions are guarded by
 * prepare_lock; the enable counts and the hardware enable calls by
 * enable_lock. Both are reentrant for the task holding them, so clock
 * operations and notifiers may call back into the consumer interface.
 * Lock order: prepare_lock, then enable_lock.
 */
#ifndef _DRIVERS_CLK_CLK_H
#define _DRIVERS_CLK_CLK_H

#include <norva/clk-provider.h>
#include <norva/kref.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/spinlock.h>

struct module;

/* One per registered clock. */
struct clk_core {
	const char *name;
	const struct clk_ops *ops;
	struct clk_hw *hw;
	struct module *owner;
	struct device *dev;
	struct clk_core *parent;
	const char **parent_names;
	struct clk_core **parents; /* resolved parents, NULL until looked up */
	u8 num_parents;
	u8 new_parent_index;
	unsigned long rate;
	unsigned long req_rate;
	unsigned long new_rate;
	struct clk_core *new_parent;
	struct clk_core *new_child;
	unsigned long flags;
	bool orphan;
	unsigned int enable_count; /* enable_lock */
	unsigned int prepare_count;
	unsigned int protect_count;
	unsigned long min_rate;
	unsigned long max_rate;
	unsigned long accuracy;
	int phase;
	struct clk_duty duty;
	struct hlist_head children;
	struct hlist_node child_node;
	struct hlist_head clks;
	unsigned int notifier_count;
	struct dentry *dentry;
	struct hlist_node debug_node; /* clk_debug_lock */
	struct kref ref;
};

/* A consumer handle. */
struct clk {
	struct clk_core *core;
	const char *dev_id;
	const char *con_id;
	unsigned long min_rate;
	unsigned long max_rate;
	unsigned int exclusive_count;
	struct hlist_node clks_node;
};

extern struct mutex prepare_lock;
extern spinlock_t enable_lock;
extern struct hlist_head clk_root_list;
extern struct hlist_head clk_orphan_list;
/* The root list, then the orphan list, then NULL: every whole-tree walk. */
extern struct hlist_head *all_lists[];
extern struct hlist_head *orphan_list[];

__BEGIN_DECLS

/* ---- locks (clk.cpp) ---- */
void clk_prepare_lock(void) __acquires(prepare_lock);
void clk_prepare_unlock(void) __releases(prepare_lock);
unsigned long clk_enable_lock(void) __acquires(enable_lock);
void clk_enable_unlock(unsigned long flags) __releases(enable_lock);
int clk_pm_runtime_get(struct clk_core *core);
void clk_pm_runtime_put(struct clk_core *core);

/* ---- tree (clk.cpp) ---- */
struct clk_core *clk_core_lookup(const char *name) __requires(prepare_lock);
struct clk_core *clk_core_get_parent_by_index(struct clk_core *core, u8 index);
int clk_fetch_parent_index(struct clk_core *core, struct clk_core *parent);
struct clk_core *__clk_init_parent(struct clk_core *core);
void clk_reparent(struct clk_core *core, struct clk_core *new_parent) __requires(prepare_lock);
void clk_core_update_orphan_status(struct clk_core *core, bool is_orphan);
[[nodiscard]] struct clk *__clk_create_clk(struct clk_hw *hw, const char *dev_id,
					   const char *con_id);
void __clk_free_clk(struct clk *clk);
int __clk_get(struct clk *clk);
void __clk_put(struct clk *clk);

/* ---- gating (clk_enable.cpp) ---- */
int clk_core_prepare(struct clk_core *core) __requires(prepare_lock);
void clk_core_unprepare(struct clk_core *core) __requires(prepare_lock);
int clk_core_enable(struct clk_core *core) __requires(enable_lock);
void clk_core_disable(struct clk_core *core) __requires(enable_lock);
int clk_core_enable_lock(struct clk_core *core);
void clk_core_disable_lock(struct clk_core *core);
int clk_core_prepare_enable(struct clk_core *core) __requires(prepare_lock);
void clk_core_disable_unprepare(struct clk_core *core) __requires(prepare_lock);
bool clk_core_is_prepared(struct clk_core *core);
bool clk_core_is_enabled(struct clk_core *core);
/* The late pass that switches off clocks nobody counts; always 0. */
int clk_disable_unused(void);

/* ---- rates (clk_rate.cpp) ---- */
unsigned long clk_core_get_rate_nolock(struct clk_core *core);
unsigned long clk_core_get_rate(struct clk_core *core);
unsigned long clk_recalc(struct clk_core *core, unsigned long parent_rate);
void __clk_recalc_rates(struct clk_core *core, unsigned long msg) __requires(prepare_lock);
int __clk_notify(struct clk_core *core, unsigned long msg, unsigned long old_rate,
		 unsigned long new_rate) __requires(prepare_lock);
void clk_core_rate_protect(struct clk_core *core) __requires(prepare_lock);
void clk_core_rate_unprotect(struct clk_core *core) __requires(prepare_lock);
int clk_core_set_rate_nolock(struct clk_core *core, unsigned long req_rate)
	__requires(prepare_lock);
/* Lifts and restores one protection level a handle holds around a request. */
void clk_core_rate_unprotect_for(struct clk *clk) __requires(prepare_lock);
void clk_core_rate_protect_for(struct clk *clk) __requires(prepare_lock);

/* ---- parents, accuracy, phase, duty (clk_parent.cpp) ---- */
struct clk_core *__clk_set_parent_before(struct clk_core *core, struct clk_core *parent)
	__requires(prepare_lock);
void __clk_set_parent_after(struct clk_core *core, struct clk_core *parent,
			    struct clk_core *old_parent) __requires(prepare_lock);
int clk_core_set_parent_nolock(struct clk_core *core, struct clk_core *parent)
	__requires(prepare_lock);
void __clk_recalc_accuracies(struct clk_core *core) __requires(prepare_lock);
unsigned long clk_core_get_accuracy(struct clk_core *core);
int clk_core_get_phase(struct clk_core *core);
int clk_core_update_duty_cycle_nolock(struct clk_core *core) __requires(prepare_lock);
int clk_core_get_scaled_duty_cycle(struct clk_core *core, unsigned int scale);

/* ---- debugfs (clk_debug.cpp) ---- */
void clk_debug_register(struct clk_core *core);
void clk_debug_unregister(struct clk_core *core);

/* ---- device tree (clk_of.cpp) ---- */
/*
 * Parses entry index of np's phandle list list_name with cells_name cells
 * per provider: 0, -ENOENT for an absent list or an empty (0) phandle,
 * -EINVAL when malformed or past the end.
 */
int clk_parse_phandle_with_args(const struct device_node *np, const char *list_name,
				const char *cells_name, int index, struct of_phandle_args *out);
int clk_count_phandle_with_args(const struct device_node *np, const char *list_name,
				const char *cells_name);
struct clk *__of_clk_get_from_provider(struct of_phandle_args *clkspec, const char *dev_id,
				       const char *con_id);

__END_DECLS

#endif /* _DRIVERS_CLK_CLK_H */
