// SPDX-License-Identifier: GPL-2.0
/*
 * Divider clock: a register field selects the divisor, plainly (value + 1),
 * one-based, as a power of two, with 0 meaning the largest, or through a
 * table. Rounding either keeps the parent rate or searches the parent's
 * rates for the best divisor.
 */
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/log2.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/spinlock.h>

#include <norva/clk-provider.h>

#include "clk-reg-lock.h"

#define div_mask(width) ((1u << (width)) - 1)

static unsigned int _get_table_maxdiv(const struct clk_div_table *table, u8 width)
{
	unsigned int maxdiv = 0, mask = div_mask(width);

	for (const struct clk_div_table *clkt = table; clkt->div; clkt++)
		if (clkt->div > maxdiv && clkt->val <= mask)
			maxdiv = clkt->div;
	return maxdiv;
}

static unsigned int _get_table_mindiv(const struct clk_div_table *table)
{
	unsigned int mindiv = UINT_MAX;

	for (const struct clk_div_table *clkt = table; clkt->div; clkt++)
		if (clkt->div < mindiv)
			mindiv = clkt->div;
	return mindiv;
}

static unsigned int _get_maxdiv(const struct clk_div_table *table, u8 width, unsigned long flags)
{
	if (flags & CLK_DIVIDER_ONE_BASED)
		return div_mask(width);
	if (flags & CLK_DIVIDER_POWER_OF_TWO)
		return 1u << div_mask(width);
	if (table)
		return _get_table_maxdiv(table, width);
	return div_mask(width) + 1;
}

static unsigned int _get_table_div(const struct clk_div_table *table, unsigned int val)
{
	for (const struct clk_div_table *clkt = table; clkt->div; clkt++)
		if (clkt->val == val)
			return clkt->div;
	return 0;
}

static unsigned int _get_div(const struct clk_div_table *table, unsigned int val,
			     unsigned long flags, u8 width)
{
	if (flags & CLK_DIVIDER_ONE_BASED)
		return val;
	if (flags & CLK_DIVIDER_POWER_OF_TWO)
		return 1u << val;
	if (flags & CLK_DIVIDER_MAX_AT_ZERO)
		return val ? val : div_mask(width) + 1;
	if (table)
		return _get_table_div(table, val);
	return val + 1;
}

static unsigned int _get_table_val(const struct clk_div_table *table, unsigned int div)
{
	for (const struct clk_div_table *clkt = table; clkt->div; clkt++)
		if (clkt->div == div)
			return clkt->val;
	return 0;
}

static unsigned int _get_val(const struct clk_div_table *table, unsigned int div,
			     unsigned long flags, u8 width)
{
	if (flags & CLK_DIVIDER_ONE_BASED)
		return div;
	if (flags & CLK_DIVIDER_POWER_OF_TWO)
		return __ffs(div);
	if (flags & CLK_DIVIDER_MAX_AT_ZERO)
		return (div == div_mask(width) + 1) ? 0 : div;
	if (table)
		return _get_table_val(table, div);
	return div - 1;
}

static bool _is_valid_table_div(const struct clk_div_table *table, unsigned int div)
{
	for (const struct clk_div_table *clkt = table; clkt->div; clkt++)
		if (clkt->div == div)
			return true;
	return false;
}

static bool _is_valid_div(const struct clk_div_table *table, unsigned int div,
			  unsigned long flags)
{
	if (flags & CLK_DIVIDER_POWER_OF_TWO)
		return is_power_of_2(div);
	if (table)
		return _is_valid_table_div(table, div);
	return true;
}

static unsigned int _round_up_table(const struct clk_div_table *table, unsigned int div)
{
	unsigned int up = INT_MAX;

	for (const struct clk_div_table *clkt = table; clkt->div; clkt++) {
		if (clkt->div == div)
			return clkt->div;
		if (clkt->div < div)
			continue;
		if (clkt->div - div < up - div)
			up = clkt->div;
	}
	return up;
}

static unsigned int _round_down_table(const struct clk_div_table *table, unsigned int div)
{
	unsigned int down = _get_table_mindiv(table);

	for (const struct clk_div_table *clkt = table; clkt->div; clkt++) {
		if (clkt->div == div)
			return clkt->div;
		if (clkt->div > div)
			continue;
		if (div - clkt->div < div - down)
			down = clkt->div;
	}
	return down;
}

static unsigned int _div_round_up(const struct clk_div_table *table, unsigned long parent_rate,
				  unsigned long rate, unsigned long flags)
{
	unsigned int div = (unsigned int)DIV_ROUND_UP_ULL((u64)parent_rate, rate);

	if (flags & CLK_DIVIDER_POWER_OF_TWO)
		div = (unsigned int)roundup_pow_of_two(div);
	if (table)
		div = _round_up_table(table, div);
	return div;
}

static unsigned int _div_round_closest(const struct clk_div_table *table,
				       unsigned long parent_rate, unsigned long rate,
				       unsigned long flags)
{
	unsigned int up, down;
	unsigned long up_rate, down_rate;

	up = (unsigned int)DIV_ROUND_UP_ULL((u64)parent_rate, rate);
	down = (unsigned int)(parent_rate / rate);
	if (flags & CLK_DIVIDER_POWER_OF_TWO) {
		up = (unsigned int)roundup_pow_of_two(up);
		down = down ? (unsigned int)rounddown_pow_of_two(down) : 0;
	} else if (table) {
		up = _round_up_table(table, up);
		down = _round_down_table(table, down);
	}
	if (!down)
		return up;
	up_rate = (unsigned long)DIV_ROUND_UP_ULL((u64)parent_rate, up);
	down_rate = (unsigned long)DIV_ROUND_UP_ULL((u64)parent_rate, down);
	return (rate - up_rate) <= (down_rate - rate) ? up : down;
}

static unsigned int _div_round(const struct clk_div_table *table, unsigned long parent_rate,
			       unsigned long rate, unsigned long flags)
{
	if (flags & CLK_DIVIDER_ROUND_CLOSEST)
		return _div_round_closest(table, parent_rate, rate, flags);
	return _div_round_up(table, parent_rate, rate, flags);
}

static bool _is_best_div(unsigned long rate, unsigned long now, unsigned long best,
			 unsigned long flags)
{
	if (flags & CLK_DIVIDER_ROUND_CLOSEST)
		return abs((long)(rate - now)) < abs((long)(rate - best));
	return now <= rate && now > best;
}

static unsigned int _next_div(const struct clk_div_table *table, unsigned int div,
			      unsigned long flags)
{
	div++;
	if (flags & CLK_DIVIDER_POWER_OF_TWO)
		return (unsigned int)roundup_pow_of_two(div);
	if (table)
		return _round_up_table(table, div);
	return div;
}

static unsigned int clk_divider_bestdiv(struct clk_hw *hw, struct clk_hw *parent,
					unsigned long rate, unsigned long *best_parent_rate,
					const struct clk_div_table *table, u8 width,
					unsigned long flags)
{
	unsigned int i, bestdiv = 0, maxdiv, mindiv;
	unsigned long parent_rate, best = 0, now, limit;

	if (!rate)
		rate = 1;
	maxdiv = _get_maxdiv(table, width, flags);

	if (!(clk_hw_get_flags(hw) & CLK_SET_RATE_PARENT)) {
		parent_rate = *best_parent_rate;
		bestdiv = _div_round(table, parent_rate, rate, flags);
		bestdiv = bestdiv == 0 ? 1 : bestdiv;
		bestdiv = bestdiv > maxdiv ? maxdiv : bestdiv;
		return bestdiv;
	}

	limit = min(ULONG_MAX / rate, (unsigned long)maxdiv);
	mindiv = table && !(flags & CLK_DIVIDER_POWER_OF_TWO) ? _round_up_table(table, 1) : 1;
	for (i = mindiv; i <= limit; i = _next_div(table, i, flags)) {
		if (rate * i == *best_parent_rate) {
			/* The parent already runs at exactly the rate this divisor needs. */
			return i;
		}
		parent_rate = clk_hw_round_rate(parent, rate * i);
		now = (unsigned long)DIV_ROUND_UP_ULL((u64)parent_rate, i);
		if (_is_best_div(rate, now, best, flags)) {
			bestdiv = i;
			best = now;
			*best_parent_rate = parent_rate;
		}
	}
	if (!bestdiv) {
		bestdiv = _get_maxdiv(table, width, flags);
		*best_parent_rate = clk_hw_round_rate(parent, 1);
	}
	return bestdiv;
}

extern "C" {

unsigned long divider_recalc_rate(struct clk_hw *hw, unsigned long parent_rate, unsigned int val,
				  const struct clk_div_table *table, unsigned long flags,
				  unsigned long width)
{
	unsigned int div = _get_div(table, val, flags, (u8)width);

	if (!div) {
		WARN(!(flags & CLK_DIVIDER_ALLOW_ZERO),
		     "%s: Zero divisor and CLK_DIVIDER_ALLOW_ZERO not set\n", clk_hw_get_name(hw));
		return parent_rate;
	}
	return (unsigned long)DIV_ROUND_UP_ULL((u64)parent_rate, div);
}
EXPORT_SYMBOL_GPL(divider_recalc_rate);

static unsigned long clk_divider_recalc_rate(struct clk_hw *hw, unsigned long parent_rate)
{
	struct clk_divider *divider = to_clk_divider(hw);
	unsigned int val = clk_readl(divider->reg) >> divider->shift;

	val &= div_mask(divider->width);
	return divider_recalc_rate(hw, parent_rate, val, divider->table, divider->flags,
				   divider->width);
}

long divider_round_rate_parent(struct clk_hw *hw, struct clk_hw *parent, unsigned long rate,
			       unsigned long *prate, const struct clk_div_table *table, u8 width,
			       unsigned long flags)
{
	unsigned int div = clk_divider_bestdiv(hw, parent, rate, prate, table, width, flags);

	return (long)DIV_ROUND_UP_ULL((u64)*prate, div);
}
EXPORT_SYMBOL_GPL(divider_round_rate_parent);

long divider_round_rate(struct clk_hw *hw, unsigned long rate, unsigned long *prate,
			const struct clk_div_table *table, u8 width, unsigned long flags)
{
	return divider_round_rate_parent(hw, clk_hw_get_parent(hw), rate, prate, table, width,
					 flags);
}
EXPORT_SYMBOL_GPL(divider_round_rate);

long divider_ro_round_rate_parent(struct clk_hw *hw, struct clk_hw *parent, unsigned long rate,
				  unsigned long *prate, const struct clk_div_table *table, u8 width,
				  unsigned long flags, unsigned int val)
{
	unsigned int div = _get_div(table, val, flags, width);

	/* A field meaning divisor 0 passes the parent rate through. */
	if (!div)
		div = 1;
	if (clk_hw_get_flags(hw) & CLK_SET_RATE_PARENT) {
		if (!parent)
			return -EINVAL;
		*prate = clk_hw_round_rate(parent, rate * div);
	}
	return (long)DIV_ROUND_UP_ULL((u64)*prate, div);
}
EXPORT_SYMBOL_GPL(divider_ro_round_rate_parent);

long divider_ro_round_rate(struct clk_hw *hw, unsigned long rate, unsigned long *prate,
			   const struct clk_div_table *table, u8 width, unsigned long flags,
			   unsigned int val)
{
	return divider_ro_round_rate_parent(hw, clk_hw_get_parent(hw), rate, prate, table, width,
					    flags, val);
}
EXPORT_SYMBOL_GPL(divider_ro_round_rate);

static long clk_divider_round_rate(struct clk_hw *hw, unsigned long rate, unsigned long *prate)
{
	struct clk_divider *divider = to_clk_divider(hw);

	if (divider->flags & CLK_DIVIDER_READ_ONLY) {
		unsigned int val = clk_readl(divider->reg) >> divider->shift;

		val &= div_mask(divider->width);
		return divider_ro_round_rate(hw, rate, prate, divider->table, divider->width,
					     divider->flags, val);
	}
	return divider_round_rate(hw, rate, prate, divider->table, divider->width, divider->flags);
}

int divider_get_val(unsigned long rate, unsigned long parent_rate, const struct clk_div_table *table,
		    u8 width, unsigned long flags)
{
	unsigned int div, value;

	if (!rate)
		return -EINVAL;
	div = (unsigned int)DIV_ROUND_UP_ULL((u64)parent_rate, rate);
	if (!_is_valid_div(table, div, flags))
		return -EINVAL;
	value = _get_val(table, div, flags, width);
	return (int)min(value, div_mask(width));
}
EXPORT_SYMBOL_GPL(divider_get_val);

static int clk_divider_set_rate(struct clk_hw *hw, unsigned long rate, unsigned long parent_rate)
{
	struct clk_divider *divider = to_clk_divider(hw);
	int value;
	u32 val;

	value = divider_get_val(rate, parent_rate, divider->table, divider->width, divider->flags);
	if (value < 0)
		return value;
	clk_reg_guard g(divider->lock);
	if (divider->flags & CLK_DIVIDER_HIWORD_MASK) {
		val = div_mask(divider->width) << (divider->shift + 16);
	} else {
		val = clk_readl(divider->reg);
		val &= ~(div_mask(divider->width) << divider->shift);
	}
	val |= (u32)value << divider->shift;
	clk_writel(val, divider->reg);
	return 0;
}

const struct clk_ops clk_divider_ops = {
	.recalc_rate = clk_divider_recalc_rate,
	.round_rate = clk_divider_round_rate,
	.set_rate = clk_divider_set_rate,
};
EXPORT_SYMBOL_GPL(clk_divider_ops);

const struct clk_ops clk_divider_ro_ops = {
	.recalc_rate = clk_divider_recalc_rate,
	.round_rate = clk_divider_round_rate,
};
EXPORT_SYMBOL_GPL(clk_divider_ro_ops);

static struct clk_hw *_register_divider(struct device *dev, const char *name,
					const char *parent_name, unsigned long flags,
					void __iomem *reg, u8 shift, u8 width, u8 clk_divider_flags,
					const struct clk_div_table *table, spinlock_t *lock)
{
	struct clk_divider *div;
	struct clk_init_data init;
	int ret;

	if (clk_divider_flags & CLK_DIVIDER_HIWORD_MASK && width + shift > 16) {
		pr_warn("divider value exceeds LOWORD field\n");
		return (struct clk_hw *)ERR_PTR(-EINVAL);
	}
	div = (struct clk_divider *)kzalloc(sizeof(*div), GFP_KERNEL);
	if (!div)
		return (struct clk_hw *)ERR_PTR(-ENOMEM);
	init.name = name;
	init.ops = clk_divider_flags & CLK_DIVIDER_READ_ONLY ? &clk_divider_ro_ops : &clk_divider_ops;
	init.flags = flags | CLK_IS_BASIC;
	init.parent_names = parent_name ? &parent_name : nullptr;
	init.num_parents = parent_name ? 1 : 0;

	div->reg = reg;
	div->shift = shift;
	div->width = width;
	div->flags = clk_divider_flags;
	div->lock = lock;
	div->table = table;
	div->hw.init = &init;
	ret = clk_hw_register(dev, &div->hw);
	if (ret) {
		kfree(div);
		return (struct clk_hw *)ERR_PTR(ret);
	}
	return &div->hw;
}

struct clk_hw *clk_hw_register_divider(struct device *dev, const char *name, const char *parent_name,
				       unsigned long flags, void __iomem *reg, u8 shift, u8 width,
				       u8 clk_divider_flags, spinlock_t *lock)
{
	return _register_divider(dev, name, parent_name, flags, reg, shift, width, clk_divider_flags,
				 nullptr, lock);
}
EXPORT_SYMBOL_GPL(clk_hw_register_divider);

struct clk *clk_register_divider(struct device *dev, const char *name, const char *parent_name,
				 unsigned long flags, void __iomem *reg, u8 shift, u8 width,
				 u8 clk_divider_flags, spinlock_t *lock)
{
	struct clk_hw *hw = _register_divider(dev, name, parent_name, flags, reg, shift, width,
					      clk_divider_flags, nullptr, lock);

	return IS_ERR(hw) ? (struct clk *)hw : hw->clk;
}
EXPORT_SYMBOL_GPL(clk_register_divider);

struct clk_hw *clk_hw_register_divider_table(struct device *dev, const char *name,
					     const char *parent_name, unsigned long flags,
					     void __iomem *reg, u8 shift, u8 width, u8 clk_divider_flags,
					     const struct clk_div_table *table, spinlock_t *lock)
{
	return _register_divider(dev, name, parent_name, flags, reg, shift, width, clk_divider_flags,
				 table, lock);
}
EXPORT_SYMBOL_GPL(clk_hw_register_divider_table);

struct clk *clk_register_divider_table(struct device *dev, const char *name, const char *parent_name,
				       unsigned long flags, void __iomem *reg, u8 shift, u8 width,
				       u8 clk_divider_flags, const struct clk_div_table *table,
				       spinlock_t *lock)
{
	struct clk_hw *hw = _register_divider(dev, name, parent_name, flags, reg, shift, width,
					      clk_divider_flags, table, lock);

	return IS_ERR(hw) ? (struct clk *)hw : hw->clk;
}
EXPORT_SYMBOL_GPL(clk_register_divider_table);

void clk_unregister_divider(struct clk *clk)
{
	struct clk_hw *hw = __clk_get_hw(clk);

	if (!hw)
		return;
	struct clk_divider *div = to_clk_divider(hw);

	clk_unregister(clk);
	kfree(div);
}
EXPORT_SYMBOL_GPL(clk_unregister_divider);

void clk_hw_unregister_divider(struct clk_hw *hw)
{
	struct clk_divider *div = to_clk_divider(hw);

	clk_hw_unregister(hw);
	kfree(div);
}
EXPORT_SYMBOL_GPL(clk_hw_unregister_divider);

} // extern "C"
