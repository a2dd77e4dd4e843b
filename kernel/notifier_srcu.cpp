// SPDX-License-Identifier: GPL-2.0
/*
 * Sleepable-RCU notifier chains: changes under the chain's mutex, walks
 * inside a read-side section of its own SRCU domain, so calls are cheap
 * and callbacks may sleep; removal waits for the domain's readers.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/mutex.h>
#include <norva/notifier.h>
#include <norva/srcu.h>

#include "notifier_internal.h"

extern "C" {

int srcu_notifier_chain_register(struct srcu_notifier_head *nh, struct notifier_block *n)
{
	mutex_lock(&nh->mutex);
	int ret = notifier_chain_register(&nh->head, n);
	mutex_unlock(&nh->mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(srcu_notifier_chain_register);

int srcu_notifier_chain_unregister(struct srcu_notifier_head *nh, struct notifier_block *n)
{
	mutex_lock(&nh->mutex);
	int ret = notifier_chain_unregister(&nh->head, n);
	mutex_unlock(&nh->mutex);
	synchronize_srcu(&nh->srcu);
	return ret;
}
EXPORT_SYMBOL_GPL(srcu_notifier_chain_unregister);

int __srcu_notifier_call_chain(struct srcu_notifier_head *nh, unsigned long val, void *v,
			       int nr_to_call, int *nr_calls)
{
	int idx = srcu_read_lock(&nh->srcu);
	int ret = notifier_call_chain(&nh->head, val, v, nr_to_call, nr_calls);
	srcu_read_unlock(&nh->srcu, idx);
	return ret;
}
EXPORT_SYMBOL_GPL(__srcu_notifier_call_chain);

int srcu_notifier_call_chain(struct srcu_notifier_head *nh, unsigned long val, void *v)
{
	return __srcu_notifier_call_chain(nh, val, v, -1, nullptr);
}
EXPORT_SYMBOL_GPL(srcu_notifier_call_chain);

void srcu_init_notifier_head(struct srcu_notifier_head *nh)
{
	mutex_init(&nh->mutex);
	if (init_srcu_struct(&nh->srcu) < 0)
		BUG();
	nh->head = nullptr;
}
EXPORT_SYMBOL_GPL(srcu_init_notifier_head);

} /* extern "C" */
