// SPDX-License-Identifier: GPL-2.0
/*
 * For the RCU host tests, which run one task and no scheduler: a
 * completion is only ever waited for once it is complete. Waiting on an
 * incomplete one would wait forever, which such a test cannot serve: BUG.
 */
#include <norva/bug.h>
#include <norva/completion.h>
#include <norva/list.h>
#include <norva/wait.h>

extern "C" {

void __init_waitqueue_head(struct wait_queue_head *wq_head, const char *name, void *key)
{
	spin_lock_init(&wq_head->lock);
	INIT_LIST_HEAD(&wq_head->head);
}

void complete(struct completion *x)
{
	x->done++;
}

void wait_for_completion(struct completion *x)
{
	BUG_ON(!x->done);
	x->done--;
}

} /* extern "C" */
