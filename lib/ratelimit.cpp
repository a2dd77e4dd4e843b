// SPDX-License-Identifier: GPL-2.0
/*
 * The message rate limiter. It never spins: when another CPU holds the
 * state it is printing already, and this caller stays silent.
 */
#include <norva/export.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/spinlock.h>

extern "C" int ___ratelimit(struct ratelimit_state *rs, const char *func)
{
	unsigned long flags;
	int ret;

	if (!rs->interval)
		return 1;

	local_irq_save(flags);
	if (!raw_spin_trylock(&rs->lock)) {
		local_irq_restore(flags);
		return 0;
	}

	if (!rs->begin)
		rs->begin = jiffies;

	if (time_after(jiffies, rs->begin + rs->interval)) {
		if (rs->missed && !(rs->flags & RATELIMIT_MSG_ON_RELEASE)) {
			/* Deferred: callers may hold scheduler or console locks. */
			printk_deferred(KERN_WARNING "%s: %d callbacks suppressed\n", func, rs->missed);
			rs->missed = 0;
		}
		rs->begin = jiffies;
		rs->printed = 0;
	}
	if (rs->burst && rs->burst > rs->printed) {
		rs->printed++;
		ret = 1;
	} else {
		rs->missed++;
		ret = 0;
	}
	raw_spin_unlock_irqrestore(&rs->lock, flags);
	return ret;
}
EXPORT_SYMBOL(___ratelimit);
