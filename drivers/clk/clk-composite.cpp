// SPDX-License-Identifier: GPL-2.0
/*
 * Composite clock: one clock made of an optional mux, rate component and
 * gate, each a clk_hw with its own operations. The composite lends its
 * node to a component before forwarding an operation to it.
 */
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/slab.h>

#include <norva/clk-provider.h>

/* The component acts as the composite's node. */
static void __clk_hw_set_clk(struct clk_hw *dst, struct clk_hw *src)
{
	dst->clk = src->clk;
	dst->core = src->core;
}

extern "C" {

static u8 clk_composite_get_parent(struct clk_hw *hw)
{
	struct clk_composite *composite = to_clk_composite(hw);

	__clk_hw_set_clk(composite->mux_hw, hw);
	return composite->mux_ops->get_parent(composite->mux_hw);
}

static int clk_composite_set_parent(struct clk_hw *hw, u8 index)
{
	struct clk_composite *composite = to_clk_composite(hw);

	__clk_hw_set_clk(composite->mux_hw, hw);
	return composite->mux_ops->set_parent(composite->mux_hw, index);
}

static unsigned long clk_composite_recalc_rate(struct clk_hw *hw, unsigned long parent_rate)
{
	struct clk_composite *composite = to_clk_composite(hw);

	__clk_hw_set_clk(composite->rate_hw, hw);
	return composite->rate_ops->recalc_rate(composite->rate_hw, parent_rate);
}

static int clk_composite_determine_rate(struct clk_hw *hw, struct clk_rate_request *req)
{
	struct clk_composite *composite = to_clk_composite(hw);
	const struct clk_ops *rate_ops = composite->rate_ops;
	const struct clk_ops *mux_ops = composite->mux_ops;
	struct clk_hw *rate_hw = composite->rate_hw, *mux_hw = composite->mux_hw;
	unsigned long parent_rate, best_rate = 0, rate_diff, min_diff = ULONG_MAX;
	long tmp_rate;

	if (rate_hw && rate_ops && rate_ops->determine_rate) {
		__clk_hw_set_clk(rate_hw, hw);
		return rate_ops->determine_rate(rate_hw, req);
	}
	if (rate_hw && rate_ops && rate_ops->round_rate && mux_hw && mux_ops &&
	    mux_ops->set_parent) {
		req->best_parent_hw = nullptr;
		if (clk_hw_get_flags(hw) & CLK_SET_RATE_NO_REPARENT) {
			struct clk_hw *parent = clk_hw_get_parent(mux_hw);

			req->best_parent_hw = parent;
			req->best_parent_rate = parent ? clk_hw_get_rate(parent) : 0;
			tmp_rate = rate_ops->round_rate(rate_hw, req->rate, &req->best_parent_rate);
			if (tmp_rate < 0)
				return (int)tmp_rate;
			req->rate = (unsigned long)tmp_rate;
			return 0;
		}
		for (unsigned int i = 0; i < clk_hw_get_num_parents(mux_hw); i++) {
			struct clk_hw *parent = clk_hw_get_parent_by_index(mux_hw, i);

			if (!parent)
				continue;
			parent_rate = clk_hw_get_rate(parent);
			tmp_rate = rate_ops->round_rate(rate_hw, req->rate, &parent_rate);
			if (tmp_rate < 0)
				continue;
			rate_diff = (unsigned long)abs((long)(req->rate - (unsigned long)tmp_rate));
			if (!rate_diff || !req->best_parent_hw || min_diff > rate_diff) {
				req->best_parent_hw = parent;
				req->best_parent_rate = parent_rate;
				best_rate = (unsigned long)tmp_rate;
				min_diff = rate_diff;
			}
			if (!rate_diff)
				return 0;
		}
		req->rate = best_rate;
		return 0;
	}
	if (mux_hw && mux_ops && mux_ops->determine_rate) {
		__clk_hw_set_clk(mux_hw, hw);
		return mux_ops->determine_rate(mux_hw, req);
	}
	pr_err("clk: clk_composite_determine_rate function called, but no mux or rate callback set!\n");
	return -EINVAL;
}

static long clk_composite_round_rate(struct clk_hw *hw, unsigned long rate, unsigned long *prate)
{
	struct clk_composite *composite = to_clk_composite(hw);

	__clk_hw_set_clk(composite->rate_hw, hw);
	return composite->rate_ops->round_rate(composite->rate_hw, rate, prate);
}

static int clk_composite_set_rate(struct clk_hw *hw, unsigned long rate, unsigned long parent_rate)
{
	struct clk_composite *composite = to_clk_composite(hw);

	__clk_hw_set_clk(composite->rate_hw, hw);
	return composite->rate_ops->set_rate(composite->rate_hw, rate, parent_rate);
}

static int clk_composite_set_rate_and_parent(struct clk_hw *hw, unsigned long rate,
					     unsigned long parent_rate, u8 index)
{
	struct clk_composite *composite = to_clk_composite(hw);
	const struct clk_ops *rate_ops = composite->rate_ops, *mux_ops = composite->mux_ops;
	struct clk_hw *rate_hw = composite->rate_hw, *mux_hw = composite->mux_hw;
	int ret;

	__clk_hw_set_clk(rate_hw, hw);
	__clk_hw_set_clk(mux_hw, hw);
	/* Order the two writes so the output never overshoots on the way. */
	if (rate_ops->recalc_rate(rate_hw, parent_rate) > rate) {
		ret = rate_ops->set_rate(rate_hw, rate, parent_rate);
		if (!ret)
			ret = mux_ops->set_parent(mux_hw, index);
	} else {
		ret = mux_ops->set_parent(mux_hw, index);
		if (!ret)
			ret = rate_ops->set_rate(rate_hw, rate, parent_rate);
	}
	return ret;
}

static int clk_composite_is_enabled(struct clk_hw *hw)
{
	struct clk_composite *composite = to_clk_composite(hw);

	__clk_hw_set_clk(composite->gate_hw, hw);
	return composite->gate_ops->is_enabled(composite->gate_hw);
}

static int clk_composite_enable(struct clk_hw *hw)
{
	struct clk_composite *composite = to_clk_composite(hw);

	__clk_hw_set_clk(composite->gate_hw, hw);
	return composite->gate_ops->enable(composite->gate_hw);
}

static void clk_composite_disable(struct clk_hw *hw)
{
	struct clk_composite *composite = to_clk_composite(hw);

	__clk_hw_set_clk(composite->gate_hw, hw);
	composite->gate_ops->disable(composite->gate_hw);
}

struct clk_hw *clk_hw_register_composite(struct device *dev, const char *name,
					 const char *const *parent_names, int num_parents,
					 struct clk_hw *mux_hw, const struct clk_ops *mux_ops,
					 struct clk_hw *rate_hw, const struct clk_ops *rate_ops,
					 struct clk_hw *gate_hw, const struct clk_ops *gate_ops,
					 unsigned long flags)
{
	struct clk_init_data init;
	struct clk_composite *composite;
	struct clk_ops *ops;
	int ret;

	composite = (struct clk_composite *)kzalloc(sizeof(*composite), GFP_KERNEL);
	if (!composite)
		return (struct clk_hw *)ERR_PTR(-ENOMEM);
	init.name = name;
	init.flags = flags | CLK_IS_BASIC;
	init.parent_names = parent_names;
	init.num_parents = (u8)num_parents;
	ops = &composite->ops;

	if (mux_hw && mux_ops) {
		if (!mux_ops->get_parent) {
			ret = -EINVAL;
			goto err;
		}
		composite->mux_hw = mux_hw;
		composite->mux_ops = mux_ops;
		ops->get_parent = clk_composite_get_parent;
		if (mux_ops->set_parent)
			ops->set_parent = clk_composite_set_parent;
		if (mux_ops->determine_rate)
			ops->determine_rate = clk_composite_determine_rate;
	}
	if (rate_hw && rate_ops) {
		if (!rate_ops->recalc_rate) {
			ret = -EINVAL;
			goto err;
		}
		ops->recalc_rate = clk_composite_recalc_rate;
		if (rate_ops->determine_rate) {
			ops->determine_rate = clk_composite_determine_rate;
			if (rate_ops->set_rate)
				ops->set_rate = clk_composite_set_rate;
		} else if (rate_ops->round_rate) {
			ops->round_rate = clk_composite_round_rate;
			if (rate_ops->set_rate)
				ops->set_rate = clk_composite_set_rate;
		} else {
			WARN(rate_ops->set_rate, "%s: missing round_rate op is required\n",
			     "clk_hw_register_composite");
		}
		composite->rate_hw = rate_hw;
		composite->rate_ops = rate_ops;
	}
	if (mux_hw && mux_ops && rate_hw && rate_ops && mux_ops->set_parent && rate_ops->set_rate)
		ops->set_rate_and_parent = clk_composite_set_rate_and_parent;
	if (gate_hw && gate_ops) {
		if (!gate_ops->is_enabled || !gate_ops->enable || !gate_ops->disable) {
			ret = -EINVAL;
			goto err;
		}
		composite->gate_hw = gate_hw;
		composite->gate_ops = gate_ops;
		ops->is_enabled = clk_composite_is_enabled;
		ops->enable = clk_composite_enable;
		ops->disable = clk_composite_disable;
	}

	init.ops = ops;
	composite->hw.init = &init;
	ret = clk_hw_register(dev, &composite->hw);
	if (ret)
		goto err;
	if (composite->mux_hw)
		composite->mux_hw->clk = composite->hw.clk;
	if (composite->rate_hw)
		composite->rate_hw->clk = composite->hw.clk;
	if (composite->gate_hw)
		composite->gate_hw->clk = composite->hw.clk;
	return &composite->hw;
err:
	kfree(composite);
	return (struct clk_hw *)ERR_PTR(ret);
}

struct clk *clk_register_composite(struct device *dev, const char *name,
				   const char *const *parent_names, int num_parents,
				   struct clk_hw *mux_hw, const struct clk_ops *mux_ops,
				   struct clk_hw *rate_hw, const struct clk_ops *rate_ops,
				   struct clk_hw *gate_hw, const struct clk_ops *gate_ops,
				   unsigned long flags)
{
	struct clk_hw *hw = clk_hw_register_composite(dev, name, parent_names, num_parents, mux_hw,
						      mux_ops, rate_hw, rate_ops, gate_hw, gate_ops,
						      flags);

	return IS_ERR(hw) ? (struct clk *)hw : hw->clk;
}

void clk_unregister_composite(struct clk *clk)
{
	struct clk_hw *hw = __clk_get_hw(clk);

	if (!hw)
		return;
	struct clk_composite *composite = to_clk_composite(hw);

	clk_unregister(clk);
	kfree(composite);
}

} // extern "C"
