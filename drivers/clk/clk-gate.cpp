// SPDX-License-Identifier: GPL-2.0
/*
 * Gate clock: one register bit lets the parent's clock through, active high
 * or (CLK_GATE_SET_TO_DISABLE) active low, optionally in a register whose
 * upper half write-enables its lower half.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/printk.h>
#include <norva/slab.h>

#include <norva/clk-provider.h>

#include "clk-reg-lock.h"

extern "C" {

static void clk_gate_endisable(struct clk_hw *hw, int enable)
{
	struct clk_gate *gate = to_clk_gate(hw);
	int set = gate->flags & CLK_GATE_SET_TO_DISABLE ? 1 : 0;
	u32 reg;

	set ^= enable;
	clk_reg_guard g(gate->lock);
	if (gate->flags & CLK_GATE_HIWORD_MASK) {
		reg = BIT(gate->bit_idx + 16);
		if (set)
			reg |= BIT(gate->bit_idx);
	} else {
		reg = clk_readl(gate->reg);
		if (set)
			reg |= BIT(gate->bit_idx);
		else
			reg &= ~BIT(gate->bit_idx);
	}
	clk_writel(reg, gate->reg);
}

static int clk_gate_enable(struct clk_hw *hw)
{
	clk_gate_endisable(hw, 1);
	return 0;
}

static void clk_gate_disable(struct clk_hw *hw)
{
	clk_gate_endisable(hw, 0);
}

int clk_gate_is_enabled(struct clk_hw *hw)
{
	struct clk_gate *gate = to_clk_gate(hw);
	u32 reg = clk_readl(gate->reg);

	if (gate->flags & CLK_GATE_SET_TO_DISABLE)
		reg ^= BIT(gate->bit_idx);
	return reg & BIT(gate->bit_idx) ? 1 : 0;
}
EXPORT_SYMBOL_GPL(clk_gate_is_enabled);

const struct clk_ops clk_gate_ops = {
	.enable = clk_gate_enable,
	.disable = clk_gate_disable,
	.is_enabled = clk_gate_is_enabled,
};
EXPORT_SYMBOL_GPL(clk_gate_ops);

struct clk_hw *clk_hw_register_gate(struct device *dev, const char *name, const char *parent_name,
				    unsigned long flags, void __iomem *reg, u8 bit_idx,
				    u8 clk_gate_flags, spinlock_t *lock)
{
	struct clk_gate *gate;
	struct clk_init_data init;
	int ret;

	if (clk_gate_flags & CLK_GATE_HIWORD_MASK && bit_idx > 15) {
		pr_err("gate bit exceeds LOWORD field\n");
		return (struct clk_hw *)ERR_PTR(-EINVAL);
	}
	gate = (struct clk_gate *)kzalloc(sizeof(*gate), GFP_KERNEL);
	if (!gate)
		return (struct clk_hw *)ERR_PTR(-ENOMEM);
	init.name = name;
	init.ops = &clk_gate_ops;
	init.flags = flags | CLK_IS_BASIC;
	init.parent_names = parent_name ? &parent_name : nullptr;
	init.num_parents = parent_name ? 1 : 0;

	gate->reg = reg;
	gate->bit_idx = bit_idx;
	gate->flags = clk_gate_flags;
	gate->lock = lock;
	gate->hw.init = &init;
	ret = clk_hw_register(dev, &gate->hw);
	if (ret) {
		kfree(gate);
		return (struct clk_hw *)ERR_PTR(ret);
	}
	return &gate->hw;
}
EXPORT_SYMBOL_GPL(clk_hw_register_gate);

struct clk *clk_register_gate(struct device *dev, const char *name, const char *parent_name,
			      unsigned long flags, void __iomem *reg, u8 bit_idx, u8 clk_gate_flags,
			      spinlock_t *lock)
{
	struct clk_hw *hw = clk_hw_register_gate(dev, name, parent_name, flags, reg, bit_idx,
						 clk_gate_flags, lock);

	return IS_ERR(hw) ? (struct clk *)hw : hw->clk;
}
EXPORT_SYMBOL_GPL(clk_register_gate);

void clk_unregister_gate(struct clk *clk)
{
	struct clk_hw *hw = __clk_get_hw(clk);

	if (!hw)
		return;
	struct clk_gate *gate = to_clk_gate(hw);

	clk_unregister(clk);
	kfree(gate);
}
EXPORT_SYMBOL_GPL(clk_unregister_gate);

void clk_hw_unregister_gate(struct clk_hw *hw)
{
	struct clk_gate *gate = to_clk_gate(hw);

	clk_hw_unregister(hw);
	kfree(gate);
}
EXPORT_SYMBOL_GPL(clk_hw_unregister_gate);

} // extern "C"
