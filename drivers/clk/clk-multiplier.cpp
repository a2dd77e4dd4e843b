// SPDX-License-Identifier: GPL-2.0
/*
 * Multiplier clock: the output is the parent's rate times a register
 * field. Rounding takes the lowest reachable rate not below the request
 * (or the closest one).
 */
#include <norva/kernel.h>

#include <norva/clk-provider.h>

#include "clk-reg-lock.h"

static unsigned long __get_mult(struct clk_multiplier *mult, unsigned long rate,
				unsigned long parent_rate)
{
	if (mult->flags & CLK_MULTIPLIER_ROUND_CLOSEST)
		return (rate + parent_rate / 2) / parent_rate;
	return rate / parent_rate;
}

static unsigned long __bestmult(struct clk_hw *hw, unsigned long rate, unsigned long *best_parent_rate,
				u8 width, unsigned long flags)
{
	struct clk_multiplier *mult = to_clk_multiplier(hw);
	unsigned long orig_parent_rate = *best_parent_rate, parent_rate, current_rate;
	unsigned long best_rate = ~0UL, bestmult = 0, maxmult = (1UL << width) - 1;

	if (!(clk_hw_get_flags(hw) & CLK_SET_RATE_PARENT)) {
		bestmult = rate / orig_parent_rate;
		if (bestmult == 0 && !(mult->flags & CLK_MULTIPLIER_ZERO_BYPASS))
			bestmult = 1;
		return bestmult > maxmult ? maxmult : bestmult;
	}
	for (unsigned long i = 1; i < maxmult; i++) {
		if (rate == orig_parent_rate * i) {
			*best_parent_rate = orig_parent_rate;
			return i;
		}
		parent_rate = clk_hw_round_rate(clk_hw_get_parent(hw), rate / i);
		current_rate = parent_rate * i;
		bool better;
		if (flags & CLK_MULTIPLIER_ROUND_CLOSEST)
			better = abs((long)(rate - current_rate)) < abs((long)(rate - best_rate));
		else
			better = current_rate >= rate && current_rate < best_rate;
		if (better) {
			bestmult = i;
			best_rate = current_rate;
			*best_parent_rate = parent_rate;
		}
	}
	return bestmult;
}

extern "C" {

static unsigned long clk_multiplier_recalc_rate(struct clk_hw *hw, unsigned long parent_rate)
{
	struct clk_multiplier *mult = to_clk_multiplier(hw);
	unsigned long val = (clk_readl(mult->reg) >> mult->shift) & ((1UL << mult->width) - 1);

	if (!val && mult->flags & CLK_MULTIPLIER_ZERO_BYPASS)
		val = 1;
	return parent_rate * val;
}

static long clk_multiplier_round_rate(struct clk_hw *hw, unsigned long rate,
				      unsigned long *parent_rate)
{
	struct clk_multiplier *mult = to_clk_multiplier(hw);
	unsigned long factor = __bestmult(hw, rate, parent_rate, mult->width, mult->flags);

	return (long)(*parent_rate * factor);
}

static int clk_multiplier_set_rate(struct clk_hw *hw, unsigned long rate,
				   unsigned long parent_rate)
{
	struct clk_multiplier *mult = to_clk_multiplier(hw);
	unsigned long maxmult = (1UL << mult->width) - 1;
	unsigned long factor = min(__get_mult(mult, rate, parent_rate), maxmult);
	u32 val;

	clk_reg_guard g(mult->lock);
	val = clk_readl(mult->reg);
	val &= ~((u32)((1UL << mult->width) - 1) << mult->shift);
	val |= (u32)factor << mult->shift;
	clk_writel(val, mult->reg);
	return 0;
}

const struct clk_ops clk_multiplier_ops = {
	.recalc_rate = clk_multiplier_recalc_rate,
	.round_rate = clk_multiplier_round_rate,
	.set_rate = clk_multiplier_set_rate,
};

} // extern "C"
