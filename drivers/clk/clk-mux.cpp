// SPDX-License-Identifier: GPL-2.0
/*
 * Multiplexer clock: a register field selects the parent, by index, index
 * + 1, one-hot bit or a table of values.
 */
#include <norva/bitops.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/printk.h>
#include <norva/slab.h>

#include <norva/clk-provider.h>

#include "clk-reg-lock.h"

extern "C" {

int clk_mux_val_to_index(struct clk_hw *hw, const u32 *table, unsigned int flags, unsigned int val)
{
	int num_parents = (int)clk_hw_get_num_parents(hw);

	if (table) {
		for (int i = 0; i < num_parents; i++)
			if (table[i] == val)
				return i;
		return -EINVAL;
	}
	if (val && (flags & CLK_MUX_INDEX_BIT))
		val = __ffs(val);
	if (val && (flags & CLK_MUX_INDEX_ONE))
		val--;
	if (val >= (unsigned int)num_parents)
		return -EINVAL;
	return (int)val;
}
EXPORT_SYMBOL_GPL(clk_mux_val_to_index);

unsigned int clk_mux_index_to_val(const u32 *table, unsigned int flags, u8 index)
{
	unsigned int val = index;

	if (table)
		return table[index];
	if (flags & CLK_MUX_INDEX_BIT)
		val = 1u << index;
	if (flags & CLK_MUX_INDEX_ONE)
		val++;
	return val;
}
EXPORT_SYMBOL_GPL(clk_mux_index_to_val);

static u8 clk_mux_get_parent(struct clk_hw *hw)
{
	struct clk_mux *mux = to_clk_mux(hw);
	u32 val = (clk_readl(mux->reg) >> mux->shift) & mux->mask;

	return (u8)clk_mux_val_to_index(hw, mux->table, mux->flags, val);
}

static int clk_mux_set_parent(struct clk_hw *hw, u8 index)
{
	struct clk_mux *mux = to_clk_mux(hw);
	u32 val = clk_mux_index_to_val(mux->table, mux->flags, index);
	u32 reg;

	clk_reg_guard g(mux->lock);
	if (mux->flags & CLK_MUX_HIWORD_MASK) {
		reg = mux->mask << (mux->shift + 16);
	} else {
		reg = clk_readl(mux->reg);
		reg &= ~(mux->mask << mux->shift);
	}
	reg |= val << mux->shift;
	clk_writel(reg, mux->reg);
	return 0;
}

static int clk_mux_determine_rate(struct clk_hw *hw, struct clk_rate_request *req)
{
	return clk_mux_determine_rate_flags(hw, req, to_clk_mux(hw)->flags);
}

const struct clk_ops clk_mux_ops = {
	.determine_rate = clk_mux_determine_rate,
	.set_parent = clk_mux_set_parent,
	.get_parent = clk_mux_get_parent,
};
EXPORT_SYMBOL_GPL(clk_mux_ops);

const struct clk_ops clk_mux_ro_ops = {
	.get_parent = clk_mux_get_parent,
};
EXPORT_SYMBOL_GPL(clk_mux_ro_ops);

struct clk_hw *clk_hw_register_mux_table(struct device *dev, const char *name,
					 const char *const *parent_names, u8 num_parents,
					 unsigned long flags, void __iomem *reg, u8 shift, u32 mask,
					 u8 clk_mux_flags, const u32 *table, spinlock_t *lock)
{
	struct clk_mux *mux;
	struct clk_init_data init;
	int ret;

	if (clk_mux_flags & CLK_MUX_HIWORD_MASK) {
		int width = mask ? fls(mask) - __ffs(mask) : 0;

		if (width + shift > 16) {
			pr_err("mux value exceeds LOWORD field\n");
			return (struct clk_hw *)ERR_PTR(-EINVAL);
		}
	}
	mux = (struct clk_mux *)kzalloc(sizeof(*mux), GFP_KERNEL);
	if (!mux)
		return (struct clk_hw *)ERR_PTR(-ENOMEM);
	init.name = name;
	init.ops = clk_mux_flags & CLK_MUX_READ_ONLY ? &clk_mux_ro_ops : &clk_mux_ops;
	init.flags = flags | CLK_IS_BASIC;
	init.parent_names = parent_names;
	init.num_parents = num_parents;

	mux->reg = reg;
	mux->shift = shift;
	mux->mask = mask;
	mux->flags = clk_mux_flags;
	mux->lock = lock;
	mux->table = table;
	mux->hw.init = &init;
	ret = clk_hw_register(dev, &mux->hw);
	if (ret) {
		kfree(mux);
		return (struct clk_hw *)ERR_PTR(ret);
	}
	return &mux->hw;
}
EXPORT_SYMBOL_GPL(clk_hw_register_mux_table);

struct clk *clk_register_mux_table(struct device *dev, const char *name,
				   const char *const *parent_names, u8 num_parents, unsigned long flags,
				   void __iomem *reg, u8 shift, u32 mask, u8 clk_mux_flags,
				   const u32 *table, spinlock_t *lock)
{
	struct clk_hw *hw = clk_hw_register_mux_table(dev, name, parent_names, num_parents, flags, reg,
						      shift, mask, clk_mux_flags, table, lock);

	return IS_ERR(hw) ? (struct clk *)hw : hw->clk;
}
EXPORT_SYMBOL_GPL(clk_register_mux_table);

struct clk_hw *clk_hw_register_mux(struct device *dev, const char *name,
				   const char *const *parent_names, u8 num_parents, unsigned long flags,
				   void __iomem *reg, u8 shift, u8 width, u8 clk_mux_flags,
				   spinlock_t *lock)
{
	return clk_hw_register_mux_table(dev, name, parent_names, num_parents, flags, reg, shift,
					 (1u << width) - 1, clk_mux_flags, nullptr, lock);
}
EXPORT_SYMBOL_GPL(clk_hw_register_mux);

struct clk *clk_register_mux(struct device *dev, const char *name, const char *const *parent_names,
			     u8 num_parents, unsigned long flags, void __iomem *reg, u8 shift, u8 width,
			     u8 clk_mux_flags, spinlock_t *lock)
{
	return clk_register_mux_table(dev, name, parent_names, num_parents, flags, reg, shift,
				      (1u << width) - 1, clk_mux_flags, nullptr, lock);
}
EXPORT_SYMBOL_GPL(clk_register_mux);

void clk_unregister_mux(struct clk *clk)
{
	struct clk_hw *hw = __clk_get_hw(clk);

	if (!hw)
		return;
	struct clk_mux *mux = to_clk_mux(hw);

	clk_unregister(clk);
	kfree(mux);
}
EXPORT_SYMBOL_GPL(clk_unregister_mux);

void clk_hw_unregister_mux(struct clk_hw *hw)
{
	struct clk_mux *mux = to_clk_mux(hw);

	clk_hw_unregister(hw);
	kfree(mux);
}
EXPORT_SYMBOL_GPL(clk_hw_unregister_mux);

} // extern "C"
