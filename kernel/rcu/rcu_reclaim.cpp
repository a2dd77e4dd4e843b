// SPDX-License-Identifier: GPL-2.0
/* Invoking one RCU callback: a kfree_rcu offset frees its object, anything else is called. */
#include <norva/slab.h>

#include "rcu.h"

extern "C" {

/* Free the object func bytes before head, or call func. True for a free. */
bool __rcu_reclaim(struct rcu_head *head)
{
	unsigned long offset = (unsigned long)head->func;

	if (__is_kfree_rcu_offset(offset)) {
		kfree((char *)head - offset);
		return true;
	}
	head->func(head);
	return false;
}

} /* extern "C" */
