// SPDX-License-Identifier: GPL-2.0
/*
 * Fixed-rate clock: a rate (and accuracy) that never changes, registered
 * by drivers or from a "fixed-clock" device-tree node.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/slab.h>

#include <norva/clk-provider.h>

#include "clk-fixed.h"

extern "C" {

static unsigned long clk_fixed_rate_recalc_rate(struct clk_hw *hw, unsigned long parent_rate)
{
	return to_clk_fixed_rate(hw)->fixed_rate;
}

static unsigned long clk_fixed_rate_recalc_accuracy(struct clk_hw *hw,
						    unsigned long parent_accuracy)
{
	return to_clk_fixed_rate(hw)->fixed_accuracy;
}

const struct clk_ops clk_fixed_rate_ops = {
	.recalc_rate = clk_fixed_rate_recalc_rate,
	.recalc_accuracy = clk_fixed_rate_recalc_accuracy,
};
EXPORT_SYMBOL_GPL(clk_fixed_rate_ops);

struct clk_hw *clk_hw_register_fixed_rate_with_accuracy(struct device *dev, const char *name,
							const char *parent_name, unsigned long flags,
							unsigned long fixed_rate,
							unsigned long fixed_accuracy)
{
	struct clk_fixed_rate *fixed;
	struct clk_init_data init;
	int ret;

	fixed = (struct clk_fixed_rate *)kzalloc(sizeof(*fixed), GFP_KERNEL);
	if (!fixed)
		return (struct clk_hw *)ERR_PTR(-ENOMEM);
	init.name = name;
	init.ops = &clk_fixed_rate_ops;
	init.flags = flags | CLK_IS_BASIC;
	init.parent_names = parent_name ? &parent_name : nullptr;
	init.num_parents = parent_name ? 1 : 0;
	fixed->fixed_rate = fixed_rate;
	fixed->fixed_accuracy = fixed_accuracy;
	fixed->hw.init = &init;
	ret = clk_hw_register(dev, &fixed->hw);
	if (ret) {
		kfree(fixed);
		return (struct clk_hw *)ERR_PTR(ret);
	}
	return &fixed->hw;
}
EXPORT_SYMBOL_GPL(clk_hw_register_fixed_rate_with_accuracy);

struct clk *clk_register_fixed_rate_with_accuracy(struct device *dev, const char *name,
						  const char *parent_name, unsigned long flags,
						  unsigned long fixed_rate, unsigned long fixed_accuracy)
{
	struct clk_hw *hw = clk_hw_register_fixed_rate_with_accuracy(dev, name, parent_name, flags,
								     fixed_rate, fixed_accuracy);

	return IS_ERR(hw) ? (struct clk *)hw : hw->clk;
}
EXPORT_SYMBOL_GPL(clk_register_fixed_rate_with_accuracy);

struct clk_hw *clk_hw_register_fixed_rate(struct device *dev, const char *name,
					  const char *parent_name, unsigned long flags,
					  unsigned long fixed_rate)
{
	return clk_hw_register_fixed_rate_with_accuracy(dev, name, parent_name, flags, fixed_rate, 0);
}
EXPORT_SYMBOL_GPL(clk_hw_register_fixed_rate);

struct clk *clk_register_fixed_rate(struct device *dev, const char *name, const char *parent_name,
				    unsigned long flags, unsigned long fixed_rate)
{
	return clk_register_fixed_rate_with_accuracy(dev, name, parent_name, flags, fixed_rate, 0);
}
EXPORT_SYMBOL_GPL(clk_register_fixed_rate);

void clk_unregister_fixed_rate(struct clk *clk)
{
	struct clk_hw *hw = __clk_get_hw(clk);

	if (!hw)
		return;
	struct clk_fixed_rate *fixed = to_clk_fixed_rate(hw);

	clk_unregister(clk);
	kfree(fixed);
}
EXPORT_SYMBOL_GPL(clk_unregister_fixed_rate);

void clk_hw_unregister_fixed_rate(struct clk_hw *hw)
{
	struct clk_fixed_rate *fixed = to_clk_fixed_rate(hw);

	clk_hw_unregister(hw);
	kfree(fixed);
}
EXPORT_SYMBOL_GPL(clk_hw_unregister_fixed_rate);

struct clk *_of_fixed_clk_setup(struct device_node *node)
{
	const char *clk_name = node->name;
	u32 rate, accuracy = 0;
	struct clk *clk;
	int ret;

	if (of_property_read_u32(node, "clock-frequency", &rate))
		return (struct clk *)ERR_PTR(-EIO);
	of_property_read_u32(node, "clock-accuracy", &accuracy);
	of_property_read_string(node, "clock-output-names", &clk_name);

	clk = clk_register_fixed_rate_with_accuracy(nullptr, clk_name, nullptr, 0, rate, accuracy);
	if (IS_ERR(clk))
		return clk;
	ret = of_clk_add_provider(node, of_clk_src_simple_get, clk);
	if (ret) {
		clk_unregister_fixed_rate(clk);
		return (struct clk *)ERR_PTR(ret);
	}
	return clk;
}

int of_fixed_clk_setup(struct device_node *np)
{
	(void)_of_fixed_clk_setup(np);
	return 0;
}

} // extern "C"

CLK_OF_DECLARE(fixed_clk, "fixed-clock", of_fixed_clk_setup);
