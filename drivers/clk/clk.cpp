// SPDX-License-Identifier: GPL-2.0
/*
 * The clock tree: the two reentrant locks, registration with its checks,
 * name and parent lookup, orphan adoption, consumer handles and their
 * lifetime, and unregistration, which leaves a stub whose operations fail
 * cleanly for handles still held.
 */
#include <norva/bug.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/module.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>

#include "clk.h"

DEFINE_MUTEX(prepare_lock);
DEFINE_SPINLOCK(enable_lock);

/* Owner and depth of the reentrant locks; each written only by its holder. */
static struct task_struct *prepare_owner;
static int prepare_refcnt;
static struct task_struct *enable_owner;
static int enable_refcnt;

HLIST_HEAD(clk_root_list);
HLIST_HEAD(clk_orphan_list);
struct hlist_head *all_lists[] = {&clk_root_list, &clk_orphan_list, nullptr};
struct hlist_head *orphan_list[] = {&clk_orphan_list, nullptr};

extern "C" {

void clk_prepare_lock(void) __no_thread_safety_analysis
{
	if (!mutex_trylock(&prepare_lock)) {
		if (prepare_owner == current) {
			prepare_refcnt++;
			return;
		}
		mutex_lock(&prepare_lock);
	}
	WARN_ON_ONCE(prepare_owner != nullptr);
	WARN_ON_ONCE(prepare_refcnt != 0);
	prepare_refcnt = 1;
	prepare_owner = current;
}

void clk_prepare_unlock(void) __no_thread_safety_analysis
{
	WARN_ON_ONCE(prepare_owner != current);
	if (WARN_ON_ONCE(prepare_refcnt == 0))
		return;
	if (--prepare_refcnt)
		return;
	prepare_owner = nullptr;
	mutex_unlock(&prepare_lock);
}

unsigned long clk_enable_lock(void) __no_thread_safety_analysis
{
	unsigned long flags;

	local_irq_save(flags);
	if (!spin_trylock(&enable_lock)) {
		local_irq_restore(flags);
		if (enable_owner == current) {
			enable_refcnt++;
			return flags;
		}
		spin_lock_irqsave(&enable_lock, flags);
	}
	WARN_ON_ONCE(enable_owner != nullptr);
	WARN_ON_ONCE(enable_refcnt != 0);
	enable_refcnt = 1;
	enable_owner = current;
	return flags;
}

void clk_enable_unlock(unsigned long flags) __no_thread_safety_analysis
{
	WARN_ON_ONCE(enable_owner != current);
	if (WARN_ON_ONCE(enable_refcnt == 0))
		return;
	if (--enable_refcnt)
		return;
	enable_owner = nullptr;
	spin_unlock_irqrestore(&enable_lock, flags);
}

/* Providers registered with a device would resume it here; no device is stored without runtime PM. */
int clk_pm_runtime_get(struct clk_core *core)
{
	return 0;
}

void clk_pm_runtime_put(struct clk_core *core) {}

/* ---- lookup ---- */

static struct clk_core *__clk_lookup_subtree(const char *name, struct clk_core *core)
{
	struct clk_core *child, *ret;

	if (!strcmp(core->name, name))
		return core;
	hlist_for_each_entry(child, &core->children, child_node) {
		ret = __clk_lookup_subtree(name, child);
		if (ret)
			return ret;
	}
	return nullptr;
}

struct clk_core *clk_core_lookup(const char *name)
{
	struct clk_core *root, *ret;

	if (!name)
		return nullptr;
	for (struct hlist_head **head = all_lists; *head; head++)
		hlist_for_each_entry(root, *head, child_node) {
			ret = __clk_lookup_subtree(name, root);
			if (ret)
				return ret;
		}
	return nullptr;
}

struct clk *__clk_lookup(const char *name) __no_thread_safety_analysis
{
	struct clk_core *core = clk_core_lookup(name);

	return core ? core->hw->clk : nullptr;
}

const char *__clk_get_name(const struct clk *clk)
{
	return !clk ? nullptr : clk->core->name;
}
EXPORT_SYMBOL_GPL(__clk_get_name);

const char *clk_hw_get_name(const struct clk_hw *hw)
{
	return hw->core->name;
}
EXPORT_SYMBOL_GPL(clk_hw_get_name);

struct clk_hw *__clk_get_hw(struct clk *clk)
{
	return !clk ? nullptr : clk->core->hw;
}
EXPORT_SYMBOL_GPL(__clk_get_hw);

unsigned int clk_hw_get_num_parents(const struct clk_hw *hw)
{
	return hw->core->num_parents;
}
EXPORT_SYMBOL_GPL(clk_hw_get_num_parents);

struct clk_hw *clk_hw_get_parent(const struct clk_hw *hw)
{
	return hw->core->parent ? hw->core->parent->hw : nullptr;
}
EXPORT_SYMBOL_GPL(clk_hw_get_parent);

struct clk_core *clk_core_get_parent_by_index(struct clk_core *core, u8 index)
	__no_thread_safety_analysis
{
	if (!core || index >= core->num_parents)
		return nullptr;
	if (!core->parents[index])
		core->parents[index] = clk_core_lookup(core->parent_names[index]);
	return core->parents[index];
}

struct clk_hw *clk_hw_get_parent_by_index(const struct clk_hw *hw, unsigned int index)
{
	struct clk_core *parent = clk_core_get_parent_by_index(hw->core, (u8)index);

	return parent ? parent->hw : nullptr;
}
EXPORT_SYMBOL_GPL(clk_hw_get_parent_by_index);

unsigned long __clk_get_flags(struct clk *clk)
{
	return !clk ? 0 : clk->core->flags;
}
EXPORT_SYMBOL_GPL(__clk_get_flags);

unsigned long clk_hw_get_flags(const struct clk_hw *hw)
{
	return hw->core->flags;
}
EXPORT_SYMBOL_GPL(clk_hw_get_flags);

bool clk_hw_rate_is_protected(const struct clk_hw *hw)
{
	return hw->core->protect_count != 0;
}
EXPORT_SYMBOL_GPL(clk_hw_rate_is_protected);

void clk_hw_set_rate_range(struct clk_hw *hw, unsigned long min_rate, unsigned long max_rate)
{
	hw->core->min_rate = min_rate;
	hw->core->max_rate = max_rate;
}
EXPORT_SYMBOL_GPL(clk_hw_set_rate_range);

bool clk_is_match(const struct clk *p, const struct clk *q)
{
	if (p == q)
		return true;
	if (IS_ERR_OR_NULL(p) || IS_ERR_OR_NULL(q))
		return false;
	return p->core == q->core;
}
EXPORT_SYMBOL_GPL(clk_is_match);

bool clk_has_parent(struct clk *clk, struct clk *parent)
{
	if (!clk || !parent)
		return true;
	struct clk_core *core = clk->core, *pcore = parent->core;

	if (core->parent == pcore)
		return true;
	for (unsigned int i = 0; i < core->num_parents; i++)
		if (!strcmp(core->parent_names[i], pcore->name))
			return true;
	return false;
}
EXPORT_SYMBOL_GPL(clk_has_parent);

int clk_fetch_parent_index(struct clk_core *core, struct clk_core *parent)
{
	if (!parent)
		return -EINVAL;
	for (int i = 0; i < core->num_parents; i++)
		if (clk_core_get_parent_by_index(core, (u8)i) == parent)
			return i;
	return -EINVAL;
}

struct clk_core *__clk_init_parent(struct clk_core *core)
{
	u8 index = 0;

	if (core->num_parents > 1 && core->ops->get_parent)
		index = core->ops->get_parent(core->hw);
	return clk_core_get_parent_by_index(core, index);
}

void clk_core_update_orphan_status(struct clk_core *core, bool is_orphan)
{
	struct clk_core *child;

	core->orphan = is_orphan;
	hlist_for_each_entry(child, &core->children, child_node)
		clk_core_update_orphan_status(child, is_orphan);
}

void clk_reparent(struct clk_core *core, struct clk_core *new_parent)
{
	bool was_orphan = core->orphan;

	hlist_del(&core->child_node);
	if (new_parent) {
		bool becomes_orphan = new_parent->orphan;

		if (new_parent->new_child == core)
			new_parent->new_child = nullptr;
		hlist_add_head(&core->child_node, &new_parent->children);
		if (was_orphan != becomes_orphan)
			clk_core_update_orphan_status(core, becomes_orphan);
	} else {
		hlist_add_head(&core->child_node, &clk_orphan_list);
		if (!was_orphan)
			clk_core_update_orphan_status(core, true);
	}
	core->parent = new_parent;
}

void clk_hw_reparent(struct clk_hw *hw, struct clk_hw *new_parent) __no_thread_safety_analysis
{
	if (!hw)
		return;
	clk_reparent(hw->core, !new_parent ? nullptr : new_parent->core);
	__clk_recalc_accuracies(hw->core);
	__clk_recalc_rates(hw->core, POST_RATE_CHANGE);
}
EXPORT_SYMBOL_GPL(clk_hw_reparent);

/* ---- handles ---- */

struct clk *__clk_create_clk(struct clk_hw *hw, const char *dev_id, const char *con_id)
{
	struct clk *clk;

	if (IS_ERR_OR_NULL(hw))
		return (struct clk *)hw;
	clk = (struct clk *)kzalloc(sizeof(*clk), GFP_KERNEL);
	if (!clk)
		return (struct clk *)ERR_PTR(-ENOMEM);
	clk->core = hw->core;
	clk->dev_id = dev_id;
	clk->con_id = kstrdup_const(con_id, GFP_KERNEL);
	clk->max_rate = ULONG_MAX;

	clk_prepare_lock();
	hlist_add_head(&clk->clks_node, &hw->core->clks);
	clk_prepare_unlock();
	return clk;
}

void __clk_free_clk(struct clk *clk)
{
	clk_prepare_lock();
	hlist_del(&clk->clks_node);
	clk_prepare_unlock();
	kfree_const(clk->con_id);
	kfree(clk);
}

int __clk_get(struct clk *clk)
{
	if (clk && clk->core) {
		if (!module_ref_get(clk->core->owner))
			return 0;
		kref_get(&clk->core->ref);
	}
	return 1;
}

static void __clk_release(struct kref *ref)
{
	struct clk_core *core = container_of(ref, struct clk_core, ref);

	kfree(core->parents);
	for (int i = core->num_parents - 1; i >= 0; i--)
		kfree_const(core->parent_names[i]);
	kfree(core->parent_names);
	kfree_const(core->name);
	kfree(core);
}

void __clk_put(struct clk *clk) __no_thread_safety_analysis
{
	struct module *owner;

	if (!clk || WARN_ON_ONCE(IS_ERR(clk)))
		return;

	clk_prepare_lock();
	if (WARN_ON(clk->exclusive_count)) {
		clk->core->protect_count -= clk->exclusive_count - 1;
		clk_core_rate_unprotect(clk->core);
		clk->exclusive_count = 0;
	}
	hlist_del(&clk->clks_node);
	if (clk->min_rate > clk->core->req_rate || clk->max_rate < clk->core->req_rate)
		clk_core_set_rate_nolock(clk->core, clk->core->req_rate);
	owner = clk->core->owner;
	kref_put(&clk->core->ref, __clk_release);
	clk_prepare_unlock();

	module_ref_put(owner);
	kfree_const(clk->con_id);
	kfree(clk);
}

/* ---- registration ---- */

static int __clk_core_init(struct clk_core *core) __no_thread_safety_analysis
{
	struct clk_core *orphan, *parent;
	struct hlist_node *tmp;
	int ret;

	clk_prepare_lock();
	ret = clk_pm_runtime_get(core);
	if (ret)
		goto unlock;

	if (clk_core_lookup(core->name)) {
		pr_debug("%s: clk %s already initialized\n", __func__, core->name);
		ret = -EEXIST;
		goto out;
	}
	if (core->ops->set_rate &&
	    !((core->ops->round_rate || core->ops->determine_rate) && core->ops->recalc_rate)) {
		pr_err("%s: %s must implement .round_rate or .determine_rate in addition to .recalc_rate\n",
		       __func__, core->name);
		ret = -EINVAL;
		goto out;
	}
	if (core->ops->set_parent && !core->ops->get_parent) {
		pr_err("%s: %s must implement .get_parent & .set_parent\n", __func__, core->name);
		ret = -EINVAL;
		goto out;
	}
	if (core->num_parents > 1 && !core->ops->get_parent) {
		pr_err("%s: %s must implement .get_parent as it has multi parents\n", __func__,
		       core->name);
		ret = -EINVAL;
		goto out;
	}
	if (core->ops->set_rate_and_parent && !(core->ops->set_parent && core->ops->set_rate)) {
		pr_err("%s: %s must implement .set_parent & .set_rate\n", __func__, core->name);
		ret = -EINVAL;
		goto out;
	}

	parent = core->parent = __clk_init_parent(core);
	if (parent) {
		hlist_add_head(&core->child_node, &parent->children);
		core->orphan = parent->orphan;
	} else if (!core->num_parents) {
		hlist_add_head(&core->child_node, &clk_root_list);
		core->orphan = false;
	} else {
		hlist_add_head(&core->child_node, &clk_orphan_list);
		core->orphan = true;
	}

	if (core->ops->init)
		core->ops->init(core->hw);

	if (core->ops->recalc_accuracy)
		core->accuracy = core->ops->recalc_accuracy(core->hw, parent ? parent->accuracy : 0);
	else
		core->accuracy = parent ? parent->accuracy : 0;

	core->phase = core->ops->get_phase ? core->ops->get_phase(core->hw) : 0;
	clk_core_update_duty_cycle_nolock(core);

	if (core->ops->recalc_rate)
		core->rate = core->ops->recalc_rate(core->hw, clk_core_get_rate_nolock(parent));
	else
		core->rate = parent ? parent->rate : 0;
	core->req_rate = core->rate;

	if (core->flags & CLK_IS_CRITICAL) {
		ret = clk_core_prepare(core);
		if (ret)
			goto unlink;
		unsigned long flags = clk_enable_lock();
		ret = clk_core_enable(core);
		clk_enable_unlock(flags);
		if (ret) {
			clk_core_unprepare(core);
			goto unlink;
		}
	}

	hlist_for_each_entry_safe(orphan, tmp, &clk_orphan_list, child_node) {
		struct clk_core *p = __clk_init_parent(orphan);

		if (p) {
			__clk_set_parent_before(orphan, p);
			__clk_set_parent_after(orphan, p, nullptr);
			__clk_recalc_accuracies(orphan);
			__clk_recalc_rates(orphan, 0);
		}
	}

	kref_init(&core->ref);
	goto out;
unlink:
	hlist_del_init(&core->child_node);
	core->parent = nullptr;
out:
	clk_pm_runtime_put(core);
unlock:
	clk_prepare_unlock();
	if (!ret)
		clk_debug_register(core);
	return ret;
}

struct clk *clk_register(struct device *dev, struct clk_hw *hw)
{
	const struct clk_init_data *init = hw->init;
	struct clk_core *core;
	int ret, i;

	core = (struct clk_core *)kzalloc(sizeof(*core), GFP_KERNEL);
	if (!core)
		return (struct clk *)ERR_PTR(-ENOMEM);
	core->name = kstrdup_const(init->name, GFP_KERNEL);
	if (!core->name) {
		ret = -ENOMEM;
		goto fail_name;
	}
	if (WARN_ON(!init->ops)) {
		ret = -EINVAL;
		goto fail_ops;
	}
	core->ops = init->ops;
	if (dev && dev->driver)
		core->owner = dev->driver->owner;
	core->hw = hw;
	core->flags = init->flags;
	core->num_parents = init->num_parents;
	core->min_rate = 0;
	core->max_rate = ULONG_MAX;
	hw->core = core;

	core->parent_names = (const char **)kcalloc(core->num_parents, sizeof(char *), GFP_KERNEL);
	if (!core->parent_names) {
		ret = -ENOMEM;
		goto fail_parent_names;
	}
	for (i = 0; i < core->num_parents; i++) {
		core->parent_names[i] = init->parent_names[i]
					       ? kstrdup_const(init->parent_names[i], GFP_KERNEL)
					       : nullptr;
		if (!core->parent_names[i]) {
			ret = -ENOMEM;
			goto fail_parent_names_copy;
		}
	}
	core->parents = (struct clk_core **)kcalloc(core->num_parents, sizeof(*core->parents),
						    GFP_KERNEL);
	if (!core->parents) {
		ret = -ENOMEM;
		goto fail_parents;
	}
	INIT_HLIST_HEAD(&core->clks);
	INIT_HLIST_HEAD(&core->children);

	hw->clk = __clk_create_clk(hw, nullptr, nullptr);
	if (IS_ERR(hw->clk)) {
		ret = PTR_ERR(hw->clk);
		goto fail_clk;
	}
	ret = __clk_core_init(core);
	if (!ret)
		return hw->clk;

	__clk_free_clk(hw->clk);
	hw->clk = nullptr;
fail_clk:
	kfree(core->parents);
fail_parents:
fail_parent_names_copy:
	while (--i >= 0)
		kfree_const(core->parent_names[i]);
	kfree(core->parent_names);
fail_parent_names:
fail_ops:
	kfree_const(core->name);
fail_name:
	kfree(core);
	return (struct clk *)ERR_PTR(ret);
}
EXPORT_SYMBOL_GPL(clk_register);

int clk_hw_register(struct device *dev, struct clk_hw *hw)
{
	return PTR_ERR_OR_ZERO(clk_register(dev, hw));
}
EXPORT_SYMBOL_GPL(clk_hw_register);

/* ---- unregistration ---- */

static int clk_nodrv_prepare_enable(struct clk_hw *hw)
{
	return -ENXIO;
}

static void clk_nodrv_disable_unprepare(struct clk_hw *hw)
{
	WARN_ON_ONCE(1);
}

static int clk_nodrv_set_rate(struct clk_hw *hw, unsigned long rate, unsigned long parent_rate)
{
	return -ENXIO;
}

static int clk_nodrv_set_parent(struct clk_hw *hw, u8 index)
{
	return -ENXIO;
}

static const struct clk_ops clk_nodrv_ops = {
	.prepare = clk_nodrv_prepare_enable,
	.unprepare = clk_nodrv_disable_unprepare,
	.enable = clk_nodrv_prepare_enable,
	.disable = clk_nodrv_disable_unprepare,
	.set_parent = clk_nodrv_set_parent,
	.set_rate = clk_nodrv_set_rate,
};

static void clk_core_evict_parent_cache_subtree(struct clk_core *root, struct clk_core *target)
{
	struct clk_core *child;

	for (int i = 0; i < root->num_parents; i++)
		if (root->parents[i] == target)
			root->parents[i] = nullptr;
	hlist_for_each_entry(child, &root->children, child_node)
		clk_core_evict_parent_cache_subtree(child, target);
}

void clk_unregister(struct clk *clk) __no_thread_safety_analysis
{
	struct clk_core *core, *child, *root;
	struct hlist_node *tmp;

	if (!clk || WARN_ON_ONCE(IS_ERR(clk)))
		return;
	core = clk->core;
	clk_debug_unregister(core);

	clk_prepare_lock();
	if (core->ops == &clk_nodrv_ops) {
		pr_err("%s: unregistered clock: %s\n", __func__, core->name);
		clk_prepare_unlock();
		return;
	}
	unsigned long flags = clk_enable_lock();
	core->ops = &clk_nodrv_ops;
	clk_enable_unlock(flags);

	hlist_for_each_entry_safe(child, tmp, &core->children, child_node)
		clk_core_set_parent_nolock(child, nullptr);

	for (struct hlist_head **head = all_lists; *head; head++)
		hlist_for_each_entry(root, *head, child_node)
			clk_core_evict_parent_cache_subtree(root, core);

	hlist_del_init(&core->child_node);
	if (core->prepare_count)
		pr_warn("%s: unregistering prepared clock: %s\n", __func__, core->name);
	if (core->protect_count)
		pr_warn("%s: unregistering protected clock: %s\n", __func__, core->name);
	/* The registration handle goes with the registration; the provider's hw may go next. */
	struct clk *reg_clk = core->hw->clk;

	if (reg_clk && reg_clk->core == core) {
		hlist_del(&reg_clk->clks_node);
		core->hw->clk = nullptr;
		kfree(reg_clk);
	}
	core->hw = nullptr;
	kref_put(&core->ref, __clk_release);
	clk_prepare_unlock();
}
EXPORT_SYMBOL_GPL(clk_unregister);

void clk_hw_unregister(struct clk_hw *hw)
{
	clk_unregister(hw->clk);
}
EXPORT_SYMBOL_GPL(clk_hw_unregister);

} // extern "C"
