/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The register lock of the generic clock types: optional, shared by the
 * clocks of one register, held with interrupts off around a
 * read-modify-write. The guard takes it when there is one.
 */
#ifndef _DRIVERS_CLK_CLK_REG_LOCK_H
#define _DRIVERS_CLK_CLK_REG_LOCK_H

#include <norva/spinlock.h>

class clk_reg_guard {
public:
	/* The analysis cannot follow a lock that may be absent; the guard pairs it by construction. */
	explicit clk_reg_guard(spinlock_t *lock) __no_thread_safety_analysis : lock_(lock), flags_(0)
	{
		if (lock_)
			spin_lock_irqsave(lock_, flags_);
	}
	~clk_reg_guard() __no_thread_safety_analysis
	{
		if (lock_)
			spin_unlock_irqrestore(lock_, flags_);
	}
	clk_reg_guard(const clk_reg_guard &) = delete;
	clk_reg_guard &operator=(const clk_reg_guard &) = delete;

private:
	spinlock_t *lock_;
	unsigned long flags_;
};

#endif /* _DRIVERS_CLK_CLK_REG_LOCK_H */
