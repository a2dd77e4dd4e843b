// SPDX-License-Identifier: GPL-2.0
/*
 * Rates: reads and recalculation, rounding within the combined range of
 * the provider and every consumer, rate protection, and rate changes in
 * three phases (plan the new rates top-down, ask every affected
 * subscriber, then program each node before its children). A provider
 * error while programming is returned to the caller.
 */
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/srcu.h>

#include "clk.h"

/* Subscription records, one per consumer handle; changed under prepare_lock. */
static LIST_HEAD(clk_notifier_list);

extern "C" {

unsigned long clk_core_get_rate_nolock(struct clk_core *core)
{
	if (!core)
		return 0;
	if (!core->num_parents || core->parent)
		return core->rate;
	return 0;
}

unsigned long clk_hw_get_rate(const struct clk_hw *hw)
{
	return clk_core_get_rate_nolock(hw->core);
}
EXPORT_SYMBOL_GPL(clk_hw_get_rate);

unsigned long clk_recalc(struct clk_core *core, unsigned long parent_rate)
{
	unsigned long rate = parent_rate;

	if (core->ops->recalc_rate && !clk_pm_runtime_get(core)) {
		rate = core->ops->recalc_rate(core->hw, parent_rate);
		clk_pm_runtime_put(core);
	}
	return rate;
}

int __clk_notify(struct clk_core *core, unsigned long msg, unsigned long old_rate,
		 unsigned long new_rate)
{
	struct clk_notifier *cn;
	struct clk_notifier_data cnd;
	int ret = NOTIFY_DONE;

	cnd.old_rate = old_rate;
	cnd.new_rate = new_rate;
	list_for_each_entry(cn, &clk_notifier_list, node) {
		if (cn->clk->core != core)
			continue;
		cnd.clk = cn->clk;
		ret = srcu_notifier_call_chain(&cn->notifier_head, msg, &cnd);
		if (ret & NOTIFY_STOP_MASK)
			return ret;
	}
	return ret;
}

void __clk_recalc_rates(struct clk_core *core, unsigned long msg)
{
	unsigned long old_rate = core->rate;
	struct clk_core *child;

	core->rate = clk_recalc(core, core->parent ? core->parent->rate : 0);
	if (core->notifier_count && msg)
		__clk_notify(core, msg, old_rate, core->rate);
	hlist_for_each_entry(child, &core->children, child_node)
		__clk_recalc_rates(child, msg);
}

unsigned long clk_core_get_rate(struct clk_core *core) __no_thread_safety_analysis
{
	clk_prepare_lock();
	if (core && core->flags & CLK_GET_RATE_NOCACHE)
		__clk_recalc_rates(core, 0);
	unsigned long rate = clk_core_get_rate_nolock(core);
	clk_prepare_unlock();
	return rate;
}

unsigned long clk_get_rate(struct clk *clk)
{
	return clk ? clk_core_get_rate(clk->core) : 0;
}
EXPORT_SYMBOL_GPL(clk_get_rate);

/* ---- protection ---- */

void clk_core_rate_protect(struct clk_core *core)
{
	if (!core)
		return;
	if (core->protect_count == 0)
		clk_core_rate_protect(core->parent);
	core->protect_count++;
}

void clk_core_rate_unprotect(struct clk_core *core)
{
	if (!core)
		return;
	if (WARN(core->protect_count == 0, "%s already unprotected\n", core->name))
		return;
	if (--core->protect_count > 0)
		return;
	clk_core_rate_unprotect(core->parent);
}

void clk_core_rate_unprotect_for(struct clk *clk)
{
	if (clk->exclusive_count)
		clk_core_rate_unprotect(clk->core);
}

void clk_core_rate_protect_for(struct clk *clk)
{
	if (clk->exclusive_count)
		clk_core_rate_protect(clk->core);
}

int clk_rate_exclusive_get(struct clk *clk)
{
	if (!clk)
		return 0;
	clk_prepare_lock();
	clk_core_rate_protect(clk->core);
	clk->exclusive_count++;
	clk_prepare_unlock();
	return 0;
}
EXPORT_SYMBOL_GPL(clk_rate_exclusive_get);

void clk_rate_exclusive_put(struct clk *clk)
{
	if (!clk)
		return;
	clk_prepare_lock();
	if (!WARN_ON_ONCE(clk->exclusive_count == 0)) {
		clk_core_rate_unprotect(clk->core);
		clk->exclusive_count--;
	}
	clk_prepare_unlock();
}
EXPORT_SYMBOL_GPL(clk_rate_exclusive_put);

/* ---- rounding ---- */

static void clk_core_get_boundaries(struct clk_core *core, unsigned long *min_rate,
				    unsigned long *max_rate) __requires(prepare_lock)
{
	struct clk *clk;

	*min_rate = core->min_rate;
	*max_rate = core->max_rate;
	hlist_for_each_entry(clk, &core->clks, clks_node)
		*min_rate = max(*min_rate, clk->min_rate);
	hlist_for_each_entry(clk, &core->clks, clks_node)
		*max_rate = min(*max_rate, clk->max_rate);
}

static void clk_core_init_rate_req(struct clk_core *core, struct clk_rate_request *req)
{
	if (WARN_ON_ONCE(!core || !req))
		return;
	if (core->parent) {
		req->best_parent_hw = core->parent->hw;
		req->best_parent_rate = core->parent->rate;
	} else {
		req->best_parent_hw = nullptr;
		req->best_parent_rate = 0;
	}
}

static bool clk_core_can_round(struct clk_core *core)
{
	return core->ops->determine_rate || core->ops->round_rate;
}

static int clk_core_determine_round_nolock(struct clk_core *core, struct clk_rate_request *req)
{
	long rate;

	if (core->protect_count) {
		req->rate = core->rate;
	} else if (core->ops->determine_rate) {
		return core->ops->determine_rate(core->hw, req);
	} else if (core->ops->round_rate) {
		rate = core->ops->round_rate(core->hw, req->rate, &req->best_parent_rate);
		if (rate < 0)
			return (int)rate;
		req->rate = (unsigned long)rate;
	} else {
		return -EINVAL;
	}
	return 0;
}

static int clk_core_round_rate_nolock(struct clk_core *core, struct clk_rate_request *req)
{
	if (!core) {
		req->rate = 0;
		return 0;
	}
	clk_core_init_rate_req(core, req);
	if (clk_core_can_round(core))
		return clk_core_determine_round_nolock(core, req);
	if (core->flags & CLK_SET_RATE_PARENT)
		return clk_core_round_rate_nolock(core->parent, req);
	req->rate = core->rate;
	return 0;
}

int __clk_determine_rate(struct clk_hw *hw, struct clk_rate_request *req)
{
	if (!hw) {
		req->rate = 0;
		return 0;
	}
	return clk_core_round_rate_nolock(hw->core, req);
}
EXPORT_SYMBOL_GPL(__clk_determine_rate);

unsigned long clk_hw_round_rate(struct clk_hw *hw, unsigned long rate) __no_thread_safety_analysis
{
	struct clk_rate_request req;

	clk_core_get_boundaries(hw->core, &req.min_rate, &req.max_rate);
	req.rate = rate;
	if (clk_core_round_rate_nolock(hw->core, &req))
		return 0;
	return req.rate;
}
EXPORT_SYMBOL_GPL(clk_hw_round_rate);

long clk_round_rate(struct clk *clk, unsigned long rate) __no_thread_safety_analysis
{
	struct clk_rate_request req;
	int ret;

	if (!clk)
		return 0;
	clk_prepare_lock();
	clk_core_rate_unprotect_for(clk);
	clk_core_get_boundaries(clk->core, &req.min_rate, &req.max_rate);
	req.rate = rate;
	ret = clk_core_round_rate_nolock(clk->core, &req);
	clk_core_rate_protect_for(clk);
	clk_prepare_unlock();
	return ret ? ret : (long)req.rate;
}
EXPORT_SYMBOL_GPL(clk_round_rate);

int clk_mux_determine_rate_flags(struct clk_hw *hw, struct clk_rate_request *req,
				 unsigned long flags)
{
	struct clk_core *core = hw->core, *parent, *best_parent = nullptr;
	unsigned long best = 0;
	struct clk_rate_request parent_req = *req;
	int ret;

	if (core->flags & CLK_SET_RATE_NO_REPARENT) {
		parent = core->parent;
		if (core->flags & CLK_SET_RATE_PARENT) {
			if (!parent) {
				req->rate = 0;
				return 0;
			}
			ret = clk_core_round_rate_nolock(parent, &parent_req);
			if (ret)
				return ret;
			best = parent_req.rate;
		} else if (parent) {
			best = clk_core_get_rate_nolock(parent);
		} else {
			best = clk_core_get_rate_nolock(core);
		}
		goto out;
	}

	for (int i = 0; i < core->num_parents; i++) {
		unsigned long parent_rate;

		parent = clk_core_get_parent_by_index(core, (u8)i);
		if (!parent)
			continue;
		if (core->flags & CLK_SET_RATE_PARENT) {
			parent_req = *req;
			if (clk_core_round_rate_nolock(parent, &parent_req))
				continue;
			parent_rate = parent_req.rate;
		} else {
			parent_rate = clk_core_get_rate_nolock(parent);
		}
		bool better;
		if (flags & CLK_MUX_ROUND_CLOSEST)
			better = abs((long)(req->rate - parent_rate)) < abs((long)(req->rate - best));
		else
			better = parent_rate <= req->rate && parent_rate > best;
		if (better) {
			best_parent = parent;
			best = parent_rate;
		}
	}
	if (!best_parent)
		return -EINVAL;
out:
	if (best_parent)
		req->best_parent_hw = best_parent->hw;
	req->best_parent_rate = best;
	req->rate = best;
	return 0;
}
EXPORT_SYMBOL_GPL(clk_mux_determine_rate_flags);

int __clk_mux_determine_rate(struct clk_hw *hw, struct clk_rate_request *req)
{
	return clk_mux_determine_rate_flags(hw, req, 0);
}
EXPORT_SYMBOL_GPL(__clk_mux_determine_rate);

int __clk_mux_determine_rate_closest(struct clk_hw *hw, struct clk_rate_request *req)
{
	return clk_mux_determine_rate_flags(hw, req, CLK_MUX_ROUND_CLOSEST);
}
EXPORT_SYMBOL_GPL(__clk_mux_determine_rate_closest);

/* ---- rate changes ---- */

static void clk_calc_subtree(struct clk_core *core, unsigned long new_rate,
			     struct clk_core *new_parent, u8 p_index)
{
	struct clk_core *child;

	core->new_rate = new_rate;
	core->new_parent = new_parent;
	core->new_parent_index = p_index;
	core->new_child = nullptr;
	if (new_parent && new_parent != core->parent)
		new_parent->new_child = core;
	hlist_for_each_entry(child, &core->children, child_node) {
		child->new_rate = clk_recalc(child, new_rate);
		clk_calc_subtree(child, child->new_rate, nullptr, 0);
	}
}

static struct clk_core *clk_calc_new_rates(struct clk_core *core, unsigned long rate)
	__requires(prepare_lock)
{
	struct clk_core *top = core, *old_parent, *parent;
	unsigned long best_parent_rate = 0, new_rate;
	unsigned long min_rate, max_rate;
	int p_index = 0;

	if (IS_ERR_OR_NULL(core))
		return nullptr;
	parent = old_parent = core->parent;
	if (parent)
		best_parent_rate = parent->rate;
	clk_core_get_boundaries(core, &min_rate, &max_rate);

	if (clk_core_can_round(core)) {
		struct clk_rate_request req;

		req.rate = rate;
		req.min_rate = min_rate;
		req.max_rate = max_rate;
		clk_core_init_rate_req(core, &req);
		if (clk_core_determine_round_nolock(core, &req) < 0)
			return nullptr;
		best_parent_rate = req.best_parent_rate;
		new_rate = req.rate;
		parent = req.best_parent_hw ? req.best_parent_hw->core : nullptr;
		if (new_rate < min_rate || new_rate > max_rate)
			return nullptr;
	} else if (!parent || !(core->flags & CLK_SET_RATE_PARENT)) {
		core->new_rate = core->rate;
		return nullptr;
	} else {
		top = clk_calc_new_rates(parent, rate);
		new_rate = parent->new_rate;
		goto out;
	}

	if (parent != old_parent && core->flags & CLK_SET_PARENT_GATE && core->prepare_count) {
		pr_debug("%s: %s not gated but wants to reparent\n", __func__, core->name);
		return nullptr;
	}
	if (parent && core->num_parents > 1) {
		p_index = clk_fetch_parent_index(core, parent);
		if (p_index < 0) {
			pr_debug("%s: clk %s can not be parent of clk %s\n", __func__, parent->name,
				 core->name);
			return nullptr;
		}
	}
	if (core->flags & CLK_SET_RATE_PARENT && parent && best_parent_rate != parent->rate)
		top = clk_calc_new_rates(parent, best_parent_rate);
out:
	clk_calc_subtree(core, new_rate, parent, (u8)p_index);
	return top;
}

static struct clk_core *clk_propagate_rate_change(struct clk_core *core, unsigned long event)
	__requires(prepare_lock)
{
	struct clk_core *child, *tmp_clk, *fail_clk = nullptr;

	if (core->rate == core->new_rate)
		return nullptr;
	if (core->notifier_count) {
		int ret = __clk_notify(core, event, core->rate, core->new_rate);

		if (ret & NOTIFY_STOP_MASK)
			fail_clk = core;
	}
	hlist_for_each_entry(child, &core->children, child_node) {
		if (child->new_parent && child->new_parent != core)
			continue;
		tmp_clk = clk_propagate_rate_change(child, event);
		if (tmp_clk)
			fail_clk = tmp_clk;
	}
	if (core->new_child) {
		tmp_clk = clk_propagate_rate_change(core->new_child, event);
		if (tmp_clk)
			fail_clk = tmp_clk;
	}
	return fail_clk;
}

/* Programs core and then its subtree; the first provider error is returned. */
static int clk_change_rate(struct clk_core *core) __requires(prepare_lock)
{
	struct clk_core *child, *parent, *old_parent;
	struct hlist_node *tmp;
	unsigned long old_rate = core->rate, best_parent_rate = 0;
	bool skip_set_rate = false;
	int err = 0, ret;

	parent = core->new_parent ? core->new_parent : core->parent;
	if (parent)
		best_parent_rate = parent->rate;
	if (clk_pm_runtime_get(core))
		return 0;

	if (core->flags & CLK_SET_RATE_UNGATE) {
		if (!clk_core_prepare(core))
			clk_core_enable_lock(core);
	}

	if (core->new_parent && core->new_parent != core->parent) {
		old_parent = __clk_set_parent_before(core, core->new_parent);
		if (core->ops->set_rate_and_parent) {
			skip_set_rate = true;
			ret = core->ops->set_rate_and_parent(core->hw, core->new_rate, best_parent_rate,
							     core->new_parent_index);
			if (ret && !err)
				err = ret;
		} else if (core->ops->set_parent) {
			ret = core->ops->set_parent(core->hw, core->new_parent_index);
			if (ret && !err)
				err = ret;
		}
		__clk_set_parent_after(core, core->new_parent, old_parent);
	}

	if (core->flags & CLK_OPS_PARENT_ENABLE)
		clk_core_prepare_enable(parent);
	if (!skip_set_rate && core->ops->set_rate) {
		ret = core->ops->set_rate(core->hw, core->new_rate, best_parent_rate);
		if (ret && !err)
			err = ret;
	}
	core->rate = clk_recalc(core, best_parent_rate);

	if (core->flags & CLK_SET_RATE_UNGATE) {
		if (core->prepare_count) {
			clk_core_disable_lock(core);
			clk_core_unprepare(core);
		}
	}
	if (core->flags & CLK_OPS_PARENT_ENABLE)
		clk_core_disable_unprepare(parent);

	if (core->notifier_count && old_rate != core->rate)
		__clk_notify(core, POST_RATE_CHANGE, old_rate, core->rate);
	if (core->flags & CLK_RECALC_NEW_RATES)
		(void)clk_calc_new_rates(core, core->new_rate);

	hlist_for_each_entry_safe(child, tmp, &core->children, child_node) {
		if (child->new_parent && child->new_parent != core)
			continue;
		ret = clk_change_rate(child);
		if (ret && !err)
			err = ret;
	}
	if (core->new_child) {
		ret = clk_change_rate(core->new_child);
		if (ret && !err)
			err = ret;
	}
	clk_pm_runtime_put(core);
	return err;
}

static unsigned long clk_core_req_round_rate_nolock(struct clk_core *core, unsigned long req_rate)
	__requires(prepare_lock)
{
	struct clk_rate_request req;
	unsigned int cnt = core->protect_count;
	int ret;

	if (cnt) {
		core->protect_count = 1;
		clk_core_rate_unprotect(core);
	}
	clk_core_get_boundaries(core, &req.min_rate, &req.max_rate);
	req.rate = req_rate;
	ret = clk_core_round_rate_nolock(core, &req);
	if (cnt) {
		clk_core_rate_protect(core);
		core->protect_count = cnt;
	}
	return ret ? 0 : req.rate;
}

int clk_core_set_rate_nolock(struct clk_core *core, unsigned long req_rate)
{
	struct clk_core *top, *fail_clk;
	int ret;

	if (!core)
		return 0;
	if (clk_core_req_round_rate_nolock(core, req_rate) == clk_core_get_rate_nolock(core))
		return 0;
	if (core->protect_count)
		return -EBUSY;
	top = clk_calc_new_rates(core, req_rate);
	if (!top)
		return -EINVAL;
	ret = clk_pm_runtime_get(core);
	if (ret)
		return ret;

	fail_clk = clk_propagate_rate_change(top, PRE_RATE_CHANGE);
	if (fail_clk) {
		pr_debug("%s: failed to set %s rate\n", __func__, fail_clk->name);
		clk_propagate_rate_change(top, ABORT_RATE_CHANGE);
		ret = -EBUSY;
		goto out;
	}
	ret = clk_change_rate(top);
	if (!ret)
		core->req_rate = req_rate;
out:
	clk_pm_runtime_put(core);
	return ret;
}

int clk_set_rate(struct clk *clk, unsigned long rate) __no_thread_safety_analysis
{
	int ret;

	if (!clk)
		return 0;
	clk_prepare_lock();
	clk_core_rate_unprotect_for(clk);
	ret = clk_core_set_rate_nolock(clk->core, rate);
	clk_core_rate_protect_for(clk);
	clk_prepare_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(clk_set_rate);

int clk_set_rate_exclusive(struct clk *clk, unsigned long rate) __no_thread_safety_analysis
{
	int ret;

	if (!clk)
		return 0;
	clk_prepare_lock();
	ret = clk_core_set_rate_nolock(clk->core, rate);
	if (!ret) {
		clk_core_rate_protect(clk->core);
		clk->exclusive_count++;
	}
	clk_prepare_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(clk_set_rate_exclusive);

/* ---- ranges ---- */

static bool clk_range_fits(struct clk_core *core, unsigned long min, unsigned long max)
	__requires(prepare_lock)
{
	struct clk *user;

	if (min > core->max_rate || max < core->min_rate)
		return false;
	hlist_for_each_entry(user, &core->clks, clks_node)
		if (min > user->max_rate || max < user->min_rate)
			return false;
	return true;
}

int clk_set_rate_range(struct clk *clk, unsigned long min, unsigned long max)
	__no_thread_safety_analysis
{
	unsigned long old_min, old_max, rate;
	int ret = 0;

	if (!clk)
		return 0;
	if (min > max) {
		pr_err("%s: clk %s dev %s con %s: invalid range [%lu, %lu]\n", __func__,
		       clk->core->name, clk->dev_id, clk->con_id, min, max);
		return -EINVAL;
	}
	clk_prepare_lock();
	clk_core_rate_unprotect_for(clk);
	old_min = clk->min_rate;
	old_max = clk->max_rate;
	clk->min_rate = min;
	clk->max_rate = max;

	if (!clk_range_fits(clk->core, min, max)) {
		ret = -EINVAL;
		goto restore;
	}
	rate = clk_core_get_rate_nolock(clk->core);
	if (rate < min || rate > max)
		ret = clk_core_set_rate_nolock(clk->core, rate < min ? min : max);
restore:
	if (ret) {
		clk->min_rate = old_min;
		clk->max_rate = old_max;
	}
	clk_core_rate_protect_for(clk);
	clk_prepare_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(clk_set_rate_range);

int clk_set_min_rate(struct clk *clk, unsigned long rate)
{
	return clk ? clk_set_rate_range(clk, rate, clk->max_rate) : 0;
}
EXPORT_SYMBOL_GPL(clk_set_min_rate);

int clk_set_max_rate(struct clk *clk, unsigned long rate)
{
	return clk ? clk_set_rate_range(clk, clk->min_rate, rate) : 0;
}
EXPORT_SYMBOL_GPL(clk_set_max_rate);

/* ---- subscriptions ---- */

int clk_notifier_register(struct clk *clk, struct notifier_block *nb) __no_thread_safety_analysis
{
	struct clk_notifier *cn;
	int ret = -ENOMEM;

	if (!clk || !nb)
		return -EINVAL;
	clk_prepare_lock();
	list_for_each_entry(cn, &clk_notifier_list, node)
		if (cn->clk == clk)
			goto found;
	cn = (struct clk_notifier *)kzalloc(sizeof(*cn), GFP_KERNEL);
	if (!cn)
		goto out;
	cn->clk = clk;
	srcu_init_notifier_head(&cn->notifier_head);
	list_add(&cn->node, &clk_notifier_list);
found:
	ret = srcu_notifier_chain_register(&cn->notifier_head, nb);
	clk->core->notifier_count++;
out:
	clk_prepare_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(clk_notifier_register);

int clk_notifier_unregister(struct clk *clk, struct notifier_block *nb) __no_thread_safety_analysis
{
	struct clk_notifier *cn;
	int ret = -ENOENT;

	if (!clk || !nb)
		return -EINVAL;
	clk_prepare_lock();
	list_for_each_entry(cn, &clk_notifier_list, node) {
		if (cn->clk != clk)
			continue;
		ret = srcu_notifier_chain_unregister(&cn->notifier_head, nb);
		/* Only a block that was on the chain lowers the count. */
		if (!ret)
			clk->core->notifier_count--;
		if (!cn->notifier_head.head) {
			list_del(&cn->node);
			kfree(cn);
		}
		break;
	}
	clk_prepare_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(clk_notifier_unregister);

} // extern "C"
