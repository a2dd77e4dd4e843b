// SPDX-License-Identifier: GPL-2.0
/*
 * Prepare and enable counts, recursive towards the root: the hardware is
 * touched on a node's first and last count only. Critical clocks never
 * drop below one of each. Late in boot every clock nobody counts is
 * switched off, children before parents, unless "clk_ignore_unused".
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/printk.h>

#include "clk.h"

static bool clk_ignore_unused;

extern "C" {

bool clk_core_is_prepared(struct clk_core *core)
{
	bool ret = false;

	if (!core->ops->is_prepared)
		return core->prepare_count;
	if (!clk_pm_runtime_get(core)) {
		ret = core->ops->is_prepared(core->hw);
		clk_pm_runtime_put(core);
	}
	return ret;
}

/* Called under the enable lock: never resumes the provider device. */
bool clk_core_is_enabled(struct clk_core *core)
{
	if (!core->ops->is_enabled)
		return core->enable_count;
	return core->ops->is_enabled(core->hw);
}

bool clk_hw_is_prepared(const struct clk_hw *hw)
{
	return clk_core_is_prepared(hw->core);
}
EXPORT_SYMBOL_GPL(clk_hw_is_prepared);

bool clk_hw_is_enabled(const struct clk_hw *hw)
{
	return clk_core_is_enabled(hw->core);
}
EXPORT_SYMBOL_GPL(clk_hw_is_enabled);

bool __clk_is_prepared(struct clk *clk)
{
	return clk && clk_core_is_prepared(clk->core);
}

bool __clk_is_enabled(struct clk *clk)
{
	return clk && clk_core_is_enabled(clk->core);
}

int clk_core_prepare(struct clk_core *core)
{
	int ret;

	if (!core)
		return 0;
	if (core->prepare_count == 0) {
		ret = clk_pm_runtime_get(core);
		if (ret)
			return ret;
		ret = clk_core_prepare(core->parent);
		if (ret) {
			clk_pm_runtime_put(core);
			return ret;
		}
		ret = core->ops->prepare ? core->ops->prepare(core->hw) : 0;
		if (ret) {
			clk_core_unprepare(core->parent);
			clk_pm_runtime_put(core);
			return ret;
		}
	}
	core->prepare_count++;
	if (core->flags & CLK_SET_RATE_GATE)
		clk_core_rate_protect(core);
	return 0;
}

void clk_core_unprepare(struct clk_core *core)
{
	if (!core)
		return;
	if (WARN(core->prepare_count == 0, "%s already unprepared\n", core->name))
		return;
	if (WARN(core->prepare_count == 1 && core->flags & CLK_IS_CRITICAL,
		 "Unpreparing critical %s\n", core->name))
		return;
	if (core->flags & CLK_SET_RATE_GATE)
		clk_core_rate_unprotect(core);
	if (--core->prepare_count > 0)
		return;
	WARN(core->enable_count > 0, "Unpreparing enabled %s\n", core->name);
	if (core->ops->unprepare)
		core->ops->unprepare(core->hw);
	clk_pm_runtime_put(core);
	clk_core_unprepare(core->parent);
}

int clk_core_enable(struct clk_core *core)
{
	int ret;

	if (!core)
		return 0;
	if (WARN(core->prepare_count == 0, "Enabling unprepared %s\n", core->name))
		return -ESHUTDOWN;
	if (core->enable_count == 0) {
		ret = clk_core_enable(core->parent);
		if (ret)
			return ret;
		ret = core->ops->enable ? core->ops->enable(core->hw) : 0;
		if (ret) {
			clk_core_disable(core->parent);
			return ret;
		}
	}
	core->enable_count++;
	return 0;
}

void clk_core_disable(struct clk_core *core)
{
	if (!core)
		return;
	if (WARN(core->enable_count == 0, "%s already disabled\n", core->name))
		return;
	if (WARN(core->enable_count == 1 && core->flags & CLK_IS_CRITICAL,
		 "Disabling critical %s\n", core->name))
		return;
	if (--core->enable_count > 0)
		return;
	if (core->ops->disable)
		core->ops->disable(core->hw);
	clk_core_disable(core->parent);
}

int clk_core_enable_lock(struct clk_core *core)
{
	unsigned long flags = clk_enable_lock();
	int ret = clk_core_enable(core);

	clk_enable_unlock(flags);
	return ret;
}

void clk_core_disable_lock(struct clk_core *core)
{
	unsigned long flags = clk_enable_lock();

	clk_core_disable(core);
	clk_enable_unlock(flags);
}

int clk_core_prepare_enable(struct clk_core *core)
{
	int ret = clk_core_prepare(core);

	if (ret)
		return ret;
	ret = clk_core_enable_lock(core);
	if (ret)
		clk_core_unprepare(core);
	return ret;
}

void clk_core_disable_unprepare(struct clk_core *core)
{
	clk_core_disable_lock(core);
	clk_core_unprepare(core);
}

int clk_prepare(struct clk *clk)
{
	if (!clk)
		return 0;
	clk_prepare_lock();
	int ret = clk_core_prepare(clk->core);
	clk_prepare_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(clk_prepare);

void clk_unprepare(struct clk *clk)
{
	if (IS_ERR_OR_NULL(clk))
		return;
	clk_prepare_lock();
	clk_core_unprepare(clk->core);
	clk_prepare_unlock();
}
EXPORT_SYMBOL_GPL(clk_unprepare);

int clk_enable(struct clk *clk)
{
	return clk ? clk_core_enable_lock(clk->core) : 0;
}
EXPORT_SYMBOL_GPL(clk_enable);

void clk_disable(struct clk *clk)
{
	if (!IS_ERR_OR_NULL(clk))
		clk_core_disable_lock(clk->core);
}
EXPORT_SYMBOL_GPL(clk_disable);

int clk_prepare_enable(struct clk *clk)
{
	int ret = clk_prepare(clk);

	if (ret)
		return ret;
	ret = clk_enable(clk);
	if (ret)
		clk_unprepare(clk);
	return ret;
}
EXPORT_SYMBOL_GPL(clk_prepare_enable);

void clk_disable_unprepare(struct clk *clk)
{
	clk_disable(clk);
	clk_unprepare(clk);
}
EXPORT_SYMBOL_GPL(clk_disable_unprepare);

/* ---- the late pass over clocks nobody uses ---- */

static void clk_disable_unused_subtree(struct clk_core *core) __requires(prepare_lock)
{
	struct clk_core *child;

	hlist_for_each_entry(child, &core->children, child_node)
		clk_disable_unused_subtree(child);

	if (core->flags & CLK_OPS_PARENT_ENABLE)
		clk_core_prepare_enable(core->parent);
	if (!clk_pm_runtime_get(core)) {
		unsigned long flags = clk_enable_lock();

		if (!core->enable_count && !(core->flags & CLK_IGNORE_UNUSED) &&
		    clk_core_is_enabled(core)) {
			if (core->ops->disable_unused)
				core->ops->disable_unused(core->hw);
			else if (core->ops->disable)
				core->ops->disable(core->hw);
		}
		clk_enable_unlock(flags);
		clk_pm_runtime_put(core);
	}
	if (core->flags & CLK_OPS_PARENT_ENABLE)
		clk_core_disable_unprepare(core->parent);
}

static void clk_unprepare_unused_subtree(struct clk_core *core) __requires(prepare_lock)
{
	struct clk_core *child;

	hlist_for_each_entry(child, &core->children, child_node)
		clk_unprepare_unused_subtree(child);

	if (core->prepare_count || core->flags & CLK_IGNORE_UNUSED)
		return;
	if (clk_pm_runtime_get(core))
		return;
	if (clk_core_is_prepared(core)) {
		if (core->ops->unprepare_unused)
			core->ops->unprepare_unused(core->hw);
		else if (core->ops->unprepare)
			core->ops->unprepare(core->hw);
	}
	clk_pm_runtime_put(core);
}

static int __init clk_ignore_unused_setup(char *__unused)
{
	clk_ignore_unused = true;
	return 1;
}
__setup("clk_ignore_unused", clk_ignore_unused_setup);

int clk_disable_unused(void)
{
	struct clk_core *core;

	if (clk_ignore_unused) {
		pr_warn("clk: Not disabling unused clocks\n");
		return 0;
	}
	clk_prepare_lock();
	for (struct hlist_head **head = all_lists; *head; head++)
		hlist_for_each_entry(core, *head, child_node)
			clk_disable_unused_subtree(core);
	for (struct hlist_head **head = all_lists; *head; head++)
		hlist_for_each_entry(core, *head, child_node)
			clk_unprepare_unused_subtree(core);
	clk_prepare_unlock();
	return 0;
}

} // extern "C"

/* After the debugfs set-up (also a late initcall, earlier in link order). */
late_initcall_sync(clk_disable_unused);
