// SPDX-License-Identifier: GPL-2.0
/*
 * Completions. done is read and written under the wait queue's lock, so a
 * complete() cannot fall between a waiter's test of done and its sleep,
 * and a wait that is interrupted or times out never consumes an event.
 */
#include "sched.h"
#include <norva/completion.h>
#include <norva/export.h>

#define __sched __attribute__((section(".sched.text"))) noinline

extern "C" {

void complete(struct completion *x)
{
	nv::guard<spinlock_t, nv::irqsave> g(&x->wait.lock);

	if (x->done != COMPLETION_DONE_ALL)
		x->done++;
	__wake_up_locked(&x->wait, ST_NORMAL, 1);
}
EXPORT_SYMBOL(complete);

void complete_all(struct completion *x)
{
	nv::guard<spinlock_t, nv::irqsave> g(&x->wait.lock);

	x->done = COMPLETION_DONE_ALL;
	__wake_up_locked(&x->wait, ST_NORMAL, 0);
}
EXPORT_SYMBOL(complete_all);

static inline long __sched do_wait_for_common(struct completion *x, long (*action)(long),
					      long timeout, int state) __no_thread_safety_analysis /* drops and retakes the wait lock its caller holds */
{
	if (!x->done) {
		wait_queue_entry_t wait;

		init_waitqueue_entry(&wait, current);
		wait.flags |= WQE_EXCLUSIVE;
		__add_wait_queue_entry_tail(&x->wait, &wait);
		do {
			if (signal_pending_state(state, current)) {
				timeout = -ERESTARTSYS;
				break;
			}
			__set_current_state(state);
			spin_unlock_irq(&x->wait.lock);
			timeout = action(timeout);
			spin_lock_irq(&x->wait.lock);
		} while (!x->done && timeout);
		__remove_wait_queue(&x->wait, &wait);
		if (!x->done)
			return timeout;
	}
	if (x->done != COMPLETION_DONE_ALL)
		x->done--;
	return timeout ? timeout : 1;
}

static long __sched __wait_for_common(struct completion *x, long (*action)(long), long timeout,
				      int state) __no_thread_safety_analysis /* the wait lock is dropped and retaken inside */
{
	_cond_resched();
	nv::guard<spinlock_t, nv::irq> g(&x->wait.lock);
	return do_wait_for_common(x, action, timeout, state);
}

static long __sched wait_for_common(struct completion *x, long timeout, int state)
{
	return __wait_for_common(x, schedule_timeout, timeout, state);
}

static long __sched wait_for_common_io(struct completion *x, long timeout)
{
	return __wait_for_common(x, io_schedule_timeout, timeout, ST_DEEP);
}

__sched void wait_for_completion(struct completion *x)
{
	wait_for_common(x, MAX_SCHEDULE_TIMEOUT, ST_DEEP);
}
EXPORT_SYMBOL(wait_for_completion);

__sched unsigned long wait_for_completion_timeout(struct completion *x, unsigned long timeout)
{
	return (unsigned long)wait_for_common(x, (long)timeout, ST_DEEP);
}
EXPORT_SYMBOL(wait_for_completion_timeout);

__sched void wait_for_completion_io(struct completion *x)
{
	wait_for_common_io(x, MAX_SCHEDULE_TIMEOUT);
}
EXPORT_SYMBOL(wait_for_completion_io);

__sched unsigned long wait_for_completion_io_timeout(struct completion *x, unsigned long timeout)
{
	return (unsigned long)wait_for_common_io(x, (long)timeout);
}
EXPORT_SYMBOL(wait_for_completion_io_timeout);

__sched int wait_for_completion_interruptible(struct completion *x)
{
	long t = wait_for_common(x, MAX_SCHEDULE_TIMEOUT, ST_SLEEP);

	return t == -ERESTARTSYS ? (int)t : 0;
}
EXPORT_SYMBOL(wait_for_completion_interruptible);

__sched long wait_for_completion_interruptible_timeout(struct completion *x, unsigned long timeout)
{
	return wait_for_common(x, (long)timeout, ST_SLEEP);
}
EXPORT_SYMBOL(wait_for_completion_interruptible_timeout);

__sched int wait_for_completion_killable(struct completion *x)
{
	long t = wait_for_common(x, MAX_SCHEDULE_TIMEOUT, ST_KILLABLE_SLEEP);

	return t == -ERESTARTSYS ? (int)t : 0;
}
EXPORT_SYMBOL(wait_for_completion_killable);

__sched long wait_for_completion_killable_timeout(struct completion *x, unsigned long timeout)
{
	return wait_for_common(x, (long)timeout, ST_KILLABLE_SLEEP);
}
EXPORT_SYMBOL(wait_for_completion_killable_timeout);

bool try_wait_for_completion(struct completion *x)
{
	if (!READ_ONCE(x->done))
		return false;
	nv::guard<spinlock_t, nv::irqsave> g(&x->wait.lock);
	if (!x->done)
		return false;
	if (x->done != COMPLETION_DONE_ALL)
		x->done--;
	return true;
}
EXPORT_SYMBOL(try_wait_for_completion);

bool completion_done(struct completion *x)
{
	if (!READ_ONCE(x->done))
		return false;
	/* Let a complete() still inside its critical section finish with x. */
	nv::guard<spinlock_t, nv::irqsave> g(&x->wait.lock);
	return true;
}
EXPORT_SYMBOL(completion_done);

} /* extern "C" */
