// SPDX-License-Identifier: GPL-2.0
/*
 * Parent switches (the counts a prepared clock holds move from the old
 * parent to the new one, the clock held on meanwhile), accuracy, phase and
 * duty cycle.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/printk.h>

#include "clk.h"

extern "C" {

struct clk_core *__clk_set_parent_before(struct clk_core *core, struct clk_core *parent)
{
	struct clk_core *old_parent = core->parent;

	if (core->flags & CLK_OPS_PARENT_ENABLE) {
		clk_core_prepare_enable(old_parent);
		clk_core_prepare_enable(parent);
	}
	if (core->prepare_count) {
		clk_core_prepare_enable(parent);
		clk_core_enable_lock(core);
	}
	unsigned long flags = clk_enable_lock();
	clk_reparent(core, parent);
	clk_enable_unlock(flags);
	return old_parent;
}

void __clk_set_parent_after(struct clk_core *core, struct clk_core *parent,
			    struct clk_core *old_parent)
{
	if (core->prepare_count) {
		clk_core_disable_lock(core);
		clk_core_disable_unprepare(old_parent);
	}
	if (core->flags & CLK_OPS_PARENT_ENABLE) {
		clk_core_disable_unprepare(parent);
		clk_core_disable_unprepare(old_parent);
	}
}

static int __clk_set_parent(struct clk_core *core, struct clk_core *parent, u8 p_index)
	__requires(prepare_lock)
{
	struct clk_core *old_parent = __clk_set_parent_before(core, parent);
	int ret = 0;

	if (parent && core->ops->set_parent)
		ret = core->ops->set_parent(core->hw, p_index);
	if (ret) {
		unsigned long flags = clk_enable_lock();
		clk_reparent(core, old_parent);
		clk_enable_unlock(flags);
		__clk_set_parent_after(core, old_parent, parent);
		return ret;
	}
	__clk_set_parent_after(core, parent, old_parent);
	return 0;
}

/* Asks subscribers about the rates a switch to a parent running at parent_rate would give. */
static int __clk_speculate_rates(struct clk_core *core, unsigned long parent_rate)
	__requires(prepare_lock)
{
	struct clk_core *child;
	unsigned long new_rate = clk_recalc(core, parent_rate);
	int ret = NOTIFY_DONE;

	if (core->notifier_count)
		ret = __clk_notify(core, PRE_RATE_CHANGE, core->rate, new_rate);
	if (ret & NOTIFY_STOP_MASK) {
		pr_debug("%s: clk notifier callback for clock %s aborted with error %d\n", __func__,
			 core->name, ret);
		return ret;
	}
	hlist_for_each_entry(child, &core->children, child_node) {
		ret = __clk_speculate_rates(child, new_rate);
		if (ret & NOTIFY_STOP_MASK)
			break;
	}
	return ret;
}

int clk_core_set_parent_nolock(struct clk_core *core, struct clk_core *parent)
{
	unsigned long p_rate = 0;
	int ret, p_index = 0;

	if (!core || core->parent == parent)
		return 0;
	if (core->num_parents > 1 && !core->ops->set_parent)
		return -EPERM;
	if (core->flags & CLK_SET_PARENT_GATE && core->prepare_count)
		return -EBUSY;
	if (core->protect_count)
		return -EBUSY;
	if (parent) {
		p_index = clk_fetch_parent_index(core, parent);
		if (p_index < 0) {
			pr_debug("%s: clk %s can not be parent of clk %s\n", __func__, parent->name,
				 core->name);
			return p_index;
		}
		p_rate = parent->rate;
	}
	ret = clk_pm_runtime_get(core);
	if (ret)
		return ret;
	ret = __clk_speculate_rates(core, p_rate);
	if (ret & NOTIFY_STOP_MASK)
		goto out;
	ret = __clk_set_parent(core, parent, (u8)p_index);
	if (ret) {
		__clk_recalc_rates(core, ABORT_RATE_CHANGE);
	} else {
		__clk_recalc_rates(core, POST_RATE_CHANGE);
		__clk_recalc_accuracies(core);
	}
out:
	clk_pm_runtime_put(core);
	return ret;
}

int clk_set_parent(struct clk *clk, struct clk *parent) __no_thread_safety_analysis
{
	int ret;

	if (!clk)
		return 0;
	clk_prepare_lock();
	clk_core_rate_unprotect_for(clk);
	ret = clk_core_set_parent_nolock(clk->core, parent ? parent->core : nullptr);
	clk_core_rate_protect_for(clk);
	clk_prepare_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(clk_set_parent);

struct clk *clk_get_parent(struct clk *clk)
{
	struct clk *parent;

	if (!clk)
		return nullptr;
	clk_prepare_lock();
	parent = clk->core->parent ? clk->core->parent->hw->clk : nullptr;
	clk_prepare_unlock();
	return parent;
}
EXPORT_SYMBOL_GPL(clk_get_parent);

/* ---- accuracy ---- */

void __clk_recalc_accuracies(struct clk_core *core)
{
	unsigned long parent_accuracy = core->parent ? core->parent->accuracy : 0;
	struct clk_core *child;

	if (core->ops->recalc_accuracy)
		core->accuracy = core->ops->recalc_accuracy(core->hw, parent_accuracy);
	else
		core->accuracy = parent_accuracy;
	hlist_for_each_entry(child, &core->children, child_node)
		__clk_recalc_accuracies(child);
}

unsigned long clk_core_get_accuracy(struct clk_core *core) __no_thread_safety_analysis
{
	unsigned long accuracy;

	if (!core)
		return 0;
	clk_prepare_lock();
	if (core->flags & CLK_GET_ACCURACY_NOCACHE)
		__clk_recalc_accuracies(core);
	accuracy = core->accuracy;
	clk_prepare_unlock();
	return accuracy;
}

long clk_get_accuracy(struct clk *clk)
{
	return clk ? (long)clk_core_get_accuracy(clk->core) : 0;
}
EXPORT_SYMBOL_GPL(clk_get_accuracy);

/* ---- phase ---- */

int clk_set_phase(struct clk *clk, int degrees) __no_thread_safety_analysis
{
	struct clk_core *core;
	int ret = -EINVAL;

	if (!clk)
		return 0;
	degrees %= 360;
	if (degrees < 0)
		degrees += 360;

	clk_prepare_lock();
	clk_core_rate_unprotect_for(clk);
	core = clk->core;
	if (core->protect_count) {
		ret = -EBUSY;
	} else if (core->ops->set_phase) {
		ret = core->ops->set_phase(core->hw, degrees);
		if (!ret)
			core->phase = degrees;
	}
	clk_core_rate_protect_for(clk);
	clk_prepare_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(clk_set_phase);

int clk_core_get_phase(struct clk_core *core) __no_thread_safety_analysis
{
	int phase;

	clk_prepare_lock();
	if (core->ops->get_phase)
		core->phase = core->ops->get_phase(core->hw);
	phase = core->phase;
	clk_prepare_unlock();
	return phase;
}

int clk_get_phase(struct clk *clk)
{
	return clk ? clk_core_get_phase(clk->core) : 0;
}
EXPORT_SYMBOL_GPL(clk_get_phase);

/* ---- duty cycle ---- */

static void clk_core_reset_duty_cycle_nolock(struct clk_core *core)
{
	core->duty.num = 1;
	core->duty.den = 2;
}

int clk_core_update_duty_cycle_nolock(struct clk_core *core)
{
	struct clk_duty *duty = &core->duty;
	int ret = 0;

	if (!core->ops->get_duty_cycle) {
		if (core->parent && core->flags & CLK_DUTY_CYCLE_PARENT) {
			ret = clk_core_update_duty_cycle_nolock(core->parent);
			core->duty = core->parent->duty;
			return ret;
		}
		clk_core_reset_duty_cycle_nolock(core);
		return 0;
	}
	ret = core->ops->get_duty_cycle(core->hw, duty);
	if (!ret && (!duty->den || duty->num > duty->den))
		ret = -EINVAL;
	if (ret)
		clk_core_reset_duty_cycle_nolock(core);
	return ret;
}

static int clk_core_set_duty_cycle_nolock(struct clk_core *core, struct clk_duty *duty)
	__requires(prepare_lock)
{
	int ret;

	if (core->protect_count)
		return -EBUSY;
	if (core->ops->set_duty_cycle) {
		ret = core->ops->set_duty_cycle(core->hw, duty);
		if (!ret)
			core->duty = *duty;
		return ret;
	}
	if (core->parent && core->flags & (CLK_DUTY_CYCLE_PARENT | CLK_SET_RATE_PARENT)) {
		ret = clk_core_set_duty_cycle_nolock(core->parent, duty);
		core->duty = core->parent->duty;
		return ret;
	}
	return 0;
}

int clk_set_duty_cycle(struct clk *clk, unsigned int num, unsigned int den)
	__no_thread_safety_analysis
{
	struct clk_duty duty;
	int ret;

	if (!clk)
		return 0;
	if (den == 0 || num > den)
		return -EINVAL;
	duty.num = num;
	duty.den = den;
	clk_prepare_lock();
	clk_core_rate_unprotect_for(clk);
	ret = clk_core_set_duty_cycle_nolock(clk->core, &duty);
	clk_core_rate_protect_for(clk);
	clk_prepare_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(clk_set_duty_cycle);

int clk_core_get_scaled_duty_cycle(struct clk_core *core, unsigned int scale)
	__no_thread_safety_analysis
{
	struct clk_duty *duty = &core->duty;
	int ret;

	clk_prepare_lock();
	ret = clk_core_update_duty_cycle_nolock(core);
	if (!ret)
		ret = (int)((scale / duty->den) * duty->num + ((scale % duty->den) * duty->num) / duty->den);
	clk_prepare_unlock();
	return ret;
}

int clk_get_scaled_duty_cycle(struct clk *clk, unsigned int scale)
{
	return clk ? clk_core_get_scaled_duty_cycle(clk->core, scale) : 0;
}
EXPORT_SYMBOL_GPL(clk_get_scaled_duty_cycle);

} // extern "C"
