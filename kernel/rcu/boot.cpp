// SPDX-License-Identifier: GPL-2.0
/*
 * RCU callbacks before grace periods are detected. Nothing yet tells when
 * every CPU has passed a quiescent state, so a callback may not run: each
 * one waits, in order, on the boot list until the grace-period machinery
 * takes the list over. Deferred frees are therefore only late, never early.
 */
#include <norva/rcupdate.h>
#include <norva/spinlock.h>
#include <norva/stddef.h>

static DEFINE_SPINLOCK(rcu_boot_lock);
static struct rcu_head *rcu_boot_head;
static struct rcu_head **rcu_boot_tail = &rcu_boot_head;

extern "C" void call_rcu(struct rcu_head *head, rcu_callback_t func)
{
	unsigned long flags;

	head->func = func;
	head->next = NULL;
	spin_lock_irqsave(&rcu_boot_lock, flags);
	*rcu_boot_tail = head;
	rcu_boot_tail = &head->next;
	spin_unlock_irqrestore(&rcu_boot_lock, flags);
}

/* Non-preemptible: a preempt-disabled section ends at the same quiescent states. */
extern "C" void call_rcu_sched(struct rcu_head *head, rcu_callback_t func)
{
	call_rcu(head, func);
}
