// SPDX-License-Identifier: GPL-2.0
/*
 * Fixed-factor clock: the parent's rate times mult divided by div. Setting
 * a rate writes nothing; with CLK_SET_RATE_PARENT the parent moves.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/math64.h>
#include <norva/printk.h>
#include <norva/slab.h>

#include <norva/clk-provider.h>

#include "clk-fixed.h"

extern "C" {

static unsigned long clk_factor_recalc_rate(struct clk_hw *hw, unsigned long parent_rate)
{
	struct clk_fixed_factor *fix = to_clk_fixed_factor(hw);
	u64 rate = (u64)parent_rate * fix->mult;

	return (unsigned long)div_u64(rate, fix->div);
}

static long clk_factor_round_rate(struct clk_hw *hw, unsigned long rate, unsigned long *prate)
{
	struct clk_fixed_factor *fix = to_clk_fixed_factor(hw);

	if (clk_hw_get_flags(hw) & CLK_SET_RATE_PARENT) {
		unsigned long best_parent = (rate / fix->mult) * fix->div;

		*prate = clk_hw_round_rate(clk_hw_get_parent(hw), best_parent);
	}
	return (long)((*prate / fix->div) * fix->mult);
}

static int clk_factor_set_rate(struct clk_hw *hw, unsigned long rate, unsigned long parent_rate)
{
	return 0;
}

const struct clk_ops clk_fixed_factor_ops = {
	.recalc_rate = clk_factor_recalc_rate,
	.round_rate = clk_factor_round_rate,
	.set_rate = clk_factor_set_rate,
};
EXPORT_SYMBOL_GPL(clk_fixed_factor_ops);

struct clk_hw *clk_hw_register_fixed_factor(struct device *dev, const char *name,
					    const char *parent_name, unsigned long flags,
					    unsigned int mult, unsigned int div)
{
	struct clk_fixed_factor *fix;
	struct clk_init_data init;
	int ret;

	fix = (struct clk_fixed_factor *)kmalloc(sizeof(*fix), GFP_KERNEL);
	if (!fix)
		return (struct clk_hw *)ERR_PTR(-ENOMEM);
	fix->mult = mult;
	fix->div = div;
	fix->hw.core = nullptr;
	fix->hw.clk = nullptr;
	fix->hw.init = &init;
	init.name = name;
	init.ops = &clk_fixed_factor_ops;
	init.flags = flags | CLK_IS_BASIC;
	init.parent_names = &parent_name;
	init.num_parents = 1;
	ret = clk_hw_register(dev, &fix->hw);
	if (ret) {
		kfree(fix);
		return (struct clk_hw *)ERR_PTR(ret);
	}
	return &fix->hw;
}
EXPORT_SYMBOL_GPL(clk_hw_register_fixed_factor);

struct clk *clk_register_fixed_factor(struct device *dev, const char *name, const char *parent_name,
				      unsigned long flags, unsigned int mult, unsigned int div)
{
	struct clk_hw *hw = clk_hw_register_fixed_factor(dev, name, parent_name, flags, mult, div);

	return IS_ERR(hw) ? (struct clk *)hw : hw->clk;
}
EXPORT_SYMBOL_GPL(clk_register_fixed_factor);

void clk_unregister_fixed_factor(struct clk *clk)
{
	struct clk_hw *hw = __clk_get_hw(clk);

	if (!hw)
		return;
	struct clk_fixed_factor *fix = to_clk_fixed_factor(hw);

	clk_unregister(clk);
	kfree(fix);
}
EXPORT_SYMBOL_GPL(clk_unregister_fixed_factor);

void clk_hw_unregister_fixed_factor(struct clk_hw *hw)
{
	struct clk_fixed_factor *fix = to_clk_fixed_factor(hw);

	clk_hw_unregister(hw);
	kfree(fix);
}
EXPORT_SYMBOL_GPL(clk_hw_unregister_fixed_factor);

static const struct of_device_id set_rate_parent_matches[] = {
	{.compatible = "allwinner,sun4i-a10-pll3-2x-clk"},
	{},
};

struct clk *_of_fixed_factor_clk_setup(struct device_node *node)
{
	const char *clk_name = node->name, *parent_name;
	unsigned long flags = 0;
	u32 div, mult;
	struct clk *clk;
	int ret;

	if (of_property_read_u32(node, "clock-div", &div)) {
		pr_err("%s Fixed factor clock <%s> must have a clock-div property\n", __func__,
		       node->name);
		return (struct clk *)ERR_PTR(-EIO);
	}
	if (of_property_read_u32(node, "clock-mult", &mult)) {
		pr_err("%s Fixed factor clock <%s> must have a clock-mult property\n", __func__,
		       node->name);
		return (struct clk *)ERR_PTR(-EIO);
	}
	of_property_read_string(node, "clock-output-names", &clk_name);
	parent_name = of_clk_get_parent_name(node, 0);
	if (of_match_node(set_rate_parent_matches, node))
		flags |= CLK_SET_RATE_PARENT;

	clk = clk_register_fixed_factor(nullptr, clk_name, parent_name, flags, mult, div);
	if (IS_ERR(clk)) {
		/* Let the platform device be made, so its driver can try again. */
		node->_flags &= ~(1UL << OF_POPULATED);
		return clk;
	}
	ret = of_clk_add_provider(node, of_clk_src_simple_get, clk);
	if (ret) {
		clk_unregister_fixed_factor(clk);
		return (struct clk *)ERR_PTR(ret);
	}
	return clk;
}

int of_fixed_factor_clk_setup(struct device_node *np)
{
	(void)_of_fixed_factor_clk_setup(np);
	return 0;
}

} // extern "C"

CLK_OF_DECLARE(fixed_factor_clk, "fixed-factor-clock", of_fixed_factor_clk_setup);
