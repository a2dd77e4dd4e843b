/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Work items, the least of them: a function run later in process context
 * by a worker of a workqueue. The worker pools belong to the workqueue
 * subsystem; this is the interface deferred work is written against.
 */
#ifndef _NORVA_WORKQUEUE_H
#define _NORVA_WORKQUEUE_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>

struct work_struct;
typedef void (*work_func_t)(struct work_struct *work);

struct work_struct {
	atomic_t data;          /* bit 0: pending */
	struct list_head entry; /* in the queue while pending */
	work_func_t func;
};

#define INIT_WORK(_work, _func)                   \
	do {                                          \
		atomic_set(&(_work)->data, 0);            \
		INIT_LIST_HEAD(&(_work)->entry);          \
		(_work)->func = (_func);                  \
	} while (0)

struct workqueue_struct;

__BEGIN_DECLS
extern struct workqueue_struct *system_wq;
/* Work whose CPU does not matter (flip-buffer delivery). */
extern struct workqueue_struct *system_unbound_wq;
/* Queue work unless it is already pending; true if it was queued. */
bool queue_work(struct workqueue_struct *wq, struct work_struct *work);
/* Take work off its queue and wait for a running instance; true if it was pending. */
bool cancel_work_sync(struct work_struct *work);
/* Wait until work is idle (not pending, not running); true if it had to wait. */
bool flush_work(struct work_struct *work);
__END_DECLS

static inline bool schedule_work(struct work_struct *work)
{
	return queue_work(system_wq, work);
}

#endif /* _NORVA_WORKQUEUE_H */
