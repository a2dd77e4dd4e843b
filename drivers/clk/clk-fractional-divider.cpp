// SPDX-License-Identifier: GPL-2.0
/*
 * Fractional divider: the output is parent × m / n, with m and n in two
 * fields of one register, chosen as the best rational approximation.
 */
#include <norva/bitops.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/math64.h>
#include <norva/rational.h>
#include <norva/slab.h>

#include <norva/clk-provider.h>

#include "clk-reg-lock.h"

extern "C" {

static unsigned long clk_fd_recalc_rate(struct clk_hw *hw, unsigned long parent_rate)
{
	struct clk_fractional_divider *fd = to_clk_fd(hw);
	unsigned long m, n;
	u32 val;

	{
		clk_reg_guard g(fd->lock);
		val = clk_readl(fd->reg);
	}
	m = (val & fd->mmask) >> fd->mshift;
	n = (val & fd->nmask) >> fd->nshift;
	if (!n || !m)
		return parent_rate;
	return (unsigned long)div_u64((u64)parent_rate * m, (u32)n);
}

static void clk_fd_general_approximation(struct clk_hw *hw, unsigned long rate,
					 unsigned long *parent_rate, unsigned long *m,
					 unsigned long *n)
{
	struct clk_fractional_divider *fd = to_clk_fd(hw);
	unsigned long scale;

	/* Raise a rate far below what n can reach, so the approximation keeps its precision. */
	scale = fls((unsigned int)(*parent_rate / rate - 1));
	if (scale > fd->nwidth)
		rate <<= scale - fd->nwidth;
	rational_best_approximation(rate, *parent_rate, (1UL << fd->mwidth) - 1,
				    (1UL << fd->nwidth) - 1, m, n);
}

static long clk_fd_round_rate(struct clk_hw *hw, unsigned long rate, unsigned long *parent_rate)
{
	struct clk_fractional_divider *fd = to_clk_fd(hw);
	unsigned long m, n;

	if (!rate || (!(clk_hw_get_flags(hw) & CLK_SET_RATE_PARENT) && rate >= *parent_rate))
		return (long)*parent_rate;
	if (fd->approximation)
		fd->approximation(hw, rate, parent_rate, &m, &n);
	else
		clk_fd_general_approximation(hw, rate, parent_rate, &m, &n);
	if (!n)
		return (long)*parent_rate;
	return (long)div_u64((u64)*parent_rate * m, (u32)n);
}

static int clk_fd_set_rate(struct clk_hw *hw, unsigned long rate, unsigned long parent_rate)
{
	struct clk_fractional_divider *fd = to_clk_fd(hw);
	unsigned long m, n;
	u32 val;

	rational_best_approximation(rate, parent_rate, (1UL << fd->mwidth) - 1,
				    (1UL << fd->nwidth) - 1, &m, &n);
	clk_reg_guard g(fd->lock);
	val = clk_readl(fd->reg);
	val &= ~(fd->mmask | fd->nmask);
	val |= (u32)(m << fd->mshift) | (u32)(n << fd->nshift);
	clk_writel(val, fd->reg);
	return 0;
}

const struct clk_ops clk_fractional_divider_ops = {
	.recalc_rate = clk_fd_recalc_rate,
	.round_rate = clk_fd_round_rate,
	.set_rate = clk_fd_set_rate,
};

struct clk_hw *clk_hw_register_fractional_divider(struct device *dev, const char *name,
						  const char *parent_name, unsigned long flags,
						  void __iomem *reg, u8 mshift, u8 mwidth, u8 nshift,
						  u8 nwidth, u8 clk_divider_flags, spinlock_t *lock)
{
	struct clk_fractional_divider *fd;
	struct clk_init_data init;
	int ret;

	fd = (struct clk_fractional_divider *)kzalloc(sizeof(*fd), GFP_KERNEL);
	if (!fd)
		return (struct clk_hw *)ERR_PTR(-ENOMEM);
	init.name = name;
	init.ops = &clk_fractional_divider_ops;
	init.flags = flags | CLK_IS_BASIC;
	init.parent_names = parent_name ? &parent_name : nullptr;
	init.num_parents = parent_name ? 1 : 0;
	fd->reg = reg;
	fd->mshift = mshift;
	fd->mwidth = mwidth;
	fd->mmask = (u32)((1UL << mwidth) - 1) << mshift;
	fd->nshift = nshift;
	fd->nwidth = nwidth;
	fd->nmask = (u32)((1UL << nwidth) - 1) << nshift;
	fd->flags = clk_divider_flags;
	fd->lock = lock;
	fd->hw.init = &init;
	ret = clk_hw_register(dev, &fd->hw);
	if (ret) {
		kfree(fd);
		return (struct clk_hw *)ERR_PTR(ret);
	}
	return &fd->hw;
}

struct clk *clk_register_fractional_divider(struct device *dev, const char *name,
					    const char *parent_name, unsigned long flags,
					    void __iomem *reg, u8 mshift, u8 mwidth, u8 nshift,
					    u8 nwidth, u8 clk_divider_flags, spinlock_t *lock)
{
	struct clk_hw *hw = clk_hw_register_fractional_divider(dev, name, parent_name, flags, reg,
							       mshift, mwidth, nshift, nwidth,
							       clk_divider_flags, lock);

	return IS_ERR(hw) ? (struct clk *)hw : hw->clk;
}

void clk_hw_unregister_fractional_divider(struct clk_hw *hw)
{
	struct clk_fractional_divider *fd = to_clk_fd(hw);

	clk_hw_unregister(hw);
	kfree(fd);
}

} // extern "C"
