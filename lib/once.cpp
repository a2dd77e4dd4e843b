// SPDX-License-Identifier: GPL-2.0
#include <norva/export.h>
#include <norva/once.h>
#include <norva/spinlock.h>

static DEFINE_SPINLOCK(once_lock);

extern "C" bool __do_once_start(bool *done, unsigned long *flags) __no_thread_safety_analysis /* takes the lock for __do_once_done */
{
	spin_lock_irqsave(&once_lock, *flags);
	if (*done) {
		spin_unlock_irqrestore(&once_lock, *flags);
		return false;
	}
	/* Returns with once_lock held and interrupts off; __do_once_done releases. */
	return true;
}
EXPORT_SYMBOL(__do_once_start);

/*
 * Switching a site's static key off needs a sleeping context, so it is
 * deferred to a work item holding a reference on the owning module. Static
 * keys and work queues are not in this kernel yet: every site is built
 * without a key (once_key is NULL), the state the deferral's own allocation
 * failure leaves behind, and done alone keeps later callers out.
 */
extern "C" void __do_once_done(bool *done, struct static_key_true *once_key,
			       unsigned long *flags, struct module *mod) __no_thread_safety_analysis /* drops the lock taken by __do_once_start */
{
	WRITE_ONCE(*done, true);
	spin_unlock_irqrestore(&once_lock, *flags);
}
EXPORT_SYMBOL(__do_once_done);
