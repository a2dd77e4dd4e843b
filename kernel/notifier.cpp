// SPDX-License-Identifier: GPL-2.0
/*
 * Notifier chains: singly linked blocks in priority order. Atomic chains
 * are walked inside an RCU read-side section; registration and removal
 * take the chain's lock and publish each link with a release store, and
 * removal waits for a grace period so the caller may free the block.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/notifier.h>
#include <norva/rcupdate.h>
#include <asm/barrier.h>

#include "notifier_internal.h"

/* Links n in priority order; with unique, not when it is on the chain already. */
static int chain_insert(struct notifier_block **nl, struct notifier_block *n, bool unique)
{
	while (*nl) {
		if (unique && *nl == n)
			return 0;
		if (n->priority > (*nl)->priority)
			break;
		nl = &(*nl)->next;
	}
	n->next = *nl;
	smp_store_release(nl, n);
	return 0;
}

int notifier_chain_register(struct notifier_block **nl, struct notifier_block *n)
{
	return chain_insert(nl, n, false);
}

int notifier_chain_cond_register(struct notifier_block **nl, struct notifier_block *n)
{
	return chain_insert(nl, n, true);
}

int notifier_chain_unregister(struct notifier_block **nl, struct notifier_block *n)
{
	while (*nl) {
		if (*nl == n) {
			WRITE_ONCE(*nl, n->next);
			return 0;
		}
		nl = &(*nl)->next;
	}
	return -ENOENT;
}

int notifier_call_chain(struct notifier_block **nl, unsigned long val, void *v, int nr_to_call,
			int *nr_calls)
{
	int ret = NOTIFY_DONE;
	struct notifier_block *nb = smp_load_acquire(nl);

	while (nb && nr_to_call) {
		struct notifier_block *next_nb = smp_load_acquire(&nb->next);

		ret = nb->notifier_call(nb, val, v);
		if (nr_calls)
			(*nr_calls)++;
		if (ret & NOTIFY_STOP_MASK)
			break;
		nb = next_nb;
		nr_to_call--;
	}
	return ret;
}

extern "C" {

int atomic_notifier_chain_register(struct atomic_notifier_head *nh, struct notifier_block *n)
{
	unsigned long flags;
	int ret;

	spin_lock_irqsave(&nh->lock, flags);
	ret = notifier_chain_register(&nh->head, n);
	spin_unlock_irqrestore(&nh->lock, flags);
	return ret;
}
EXPORT_SYMBOL_GPL(atomic_notifier_chain_register);

int atomic_notifier_chain_unregister(struct atomic_notifier_head *nh, struct notifier_block *n)
{
	unsigned long flags;
	int ret;

	spin_lock_irqsave(&nh->lock, flags);
	ret = notifier_chain_unregister(&nh->head, n);
	spin_unlock_irqrestore(&nh->lock, flags);
	synchronize_sched();
	return ret;
}
EXPORT_SYMBOL_GPL(atomic_notifier_chain_unregister);

int __atomic_notifier_call_chain(struct atomic_notifier_head *nh, unsigned long val, void *v,
				 int nr_to_call, int *nr_calls)
{
	int ret;

	rcu_read_lock();
	ret = notifier_call_chain(&nh->head, val, v, nr_to_call, nr_calls);
	rcu_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(__atomic_notifier_call_chain);

int atomic_notifier_call_chain(struct atomic_notifier_head *nh, unsigned long val, void *v)
{
	return __atomic_notifier_call_chain(nh, val, v, -1, nullptr);
}
EXPORT_SYMBOL_GPL(atomic_notifier_call_chain);

int raw_notifier_chain_register(struct raw_notifier_head *nh, struct notifier_block *n)
{
	return notifier_chain_register(&nh->head, n);
}
EXPORT_SYMBOL_GPL(raw_notifier_chain_register);

int raw_notifier_chain_unregister(struct raw_notifier_head *nh, struct notifier_block *n)
{
	return notifier_chain_unregister(&nh->head, n);
}
EXPORT_SYMBOL_GPL(raw_notifier_chain_unregister);

int __raw_notifier_call_chain(struct raw_notifier_head *nh, unsigned long val, void *v,
			      int nr_to_call, int *nr_calls)
{
	return notifier_call_chain(&nh->head, val, v, nr_to_call, nr_calls);
}
EXPORT_SYMBOL_GPL(__raw_notifier_call_chain);

int raw_notifier_call_chain(struct raw_notifier_head *nh, unsigned long val, void *v)
{
	return __raw_notifier_call_chain(nh, val, v, -1, nullptr);
}
EXPORT_SYMBOL_GPL(raw_notifier_call_chain);

int blocking_notifier_chain_register(struct blocking_notifier_head *nh, struct notifier_block *n)
{
	down_write(&nh->rwsem);
	int ret = notifier_chain_register(&nh->head, n);
	up_write(&nh->rwsem);
	return ret;
}
EXPORT_SYMBOL_GPL(blocking_notifier_chain_register);

int blocking_notifier_chain_cond_register(struct blocking_notifier_head *nh,
					  struct notifier_block *n)
{
	down_write(&nh->rwsem);
	int ret = notifier_chain_cond_register(&nh->head, n);
	up_write(&nh->rwsem);
	return ret;
}
EXPORT_SYMBOL_GPL(blocking_notifier_chain_cond_register);

int blocking_notifier_chain_unregister(struct blocking_notifier_head *nh, struct notifier_block *n)
{
	down_write(&nh->rwsem);
	int ret = notifier_chain_unregister(&nh->head, n);
	up_write(&nh->rwsem);
	return ret;
}
EXPORT_SYMBOL_GPL(blocking_notifier_chain_unregister);

int __blocking_notifier_call_chain(struct blocking_notifier_head *nh, unsigned long val, void *v,
				   int nr_to_call, int *nr_calls)
{
	int ret = NOTIFY_DONE;
	/* Walked under the read side, so callbacks may sleep; skip the lock on an empty chain. */
	if (READ_ONCE(nh->head)) {
		down_read(&nh->rwsem);
		ret = notifier_call_chain(&nh->head, val, v, nr_to_call, nr_calls);
		up_read(&nh->rwsem);
	}
	return ret;
}
EXPORT_SYMBOL_GPL(__blocking_notifier_call_chain);

int blocking_notifier_call_chain(struct blocking_notifier_head *nh, unsigned long val, void *v)
{
	return __blocking_notifier_call_chain(nh, val, v, -1, nullptr);
}
EXPORT_SYMBOL_GPL(blocking_notifier_call_chain);

} /* extern "C" */
