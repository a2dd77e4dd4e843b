// SPDX-License-Identifier: GPL-2.0
/*
 * Waiting for grace periods: a callback completes the waiter's completion,
 * once per distinct posting function however often the array names it.
 */
#include <norva/export.h>
#include <norva/rcupdate_wait.h>
#include <norva/sched.h>

#include "rcu.h"

extern "C" {

void wakeme_after_rcu(struct rcu_head *head)
{
	struct rcu_synchronize *rcu = container_of(head, struct rcu_synchronize, head);

	complete(&rcu->completion);
}
EXPORT_SYMBOL_GPL(wakeme_after_rcu);

/* Whether crcu_array[i] already appeared at a lower index. */
static bool rcu_posted_before(call_rcu_func_t *crcu_array, int i)
{
	for (int j = 0; j < i; j++)
		if (crcu_array[j] == crcu_array[i])
			return true;
	return false;
}

static bool rcu_is_tiny_flavor(call_rcu_func_t f) { return f == call_rcu_sched || f == call_rcu_bh; }

void __wait_rcu_gp(bool checktiny, int n, call_rcu_func_t *crcu_array, struct rcu_synchronize *rs_array)
{
	int i;

	for (i = 0; i < n; i++) {
		if (checktiny && rcu_is_tiny_flavor(crcu_array[i])) {
			cond_resched();
			continue;
		}
		init_completion(&rs_array[i].completion);
		if (!rcu_posted_before(crcu_array, i))
			(crcu_array[i])(&rs_array[i].head, wakeme_after_rcu);
	}
	for (i = 0; i < n; i++) {
		if (checktiny && rcu_is_tiny_flavor(crcu_array[i]))
			continue;
		if (!rcu_posted_before(crcu_array, i))
			wait_for_completion(&rs_array[i].completion);
	}
}
EXPORT_SYMBOL_GPL(__wait_rcu_gp);

} /* extern "C" */
