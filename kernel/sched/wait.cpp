// SPDX-License-Identifier: GPL-2.0
/*
 * Wait queues. Every operation that takes a queue's lock masks interrupts,
 * so wake-ups may come from interrupt handlers. A waker walking a long
 * queue does it in batches of 65 wake-function calls, leaving a bookmark
 * entry in the queue while it drops the lock between batches.
 */
#include "sched.h"
#include <norva/export.h>
#include <norva/kthread.h>
#include <norva/printk.h>
#include <norva/wait.h>

extern "C" {

void __init_waitqueue_head(struct wait_queue_head *wq_head, const char *name, void *key)
{
	spin_lock_init(&wq_head->lock);
	INIT_LIST_HEAD(&wq_head->head);
}
EXPORT_SYMBOL(__init_waitqueue_head);

void init_wait_entry(struct wait_queue_entry *wq_entry, int flags)
{
	wq_entry->flags = (unsigned int)flags;
	wq_entry->private_ = current;
	wq_entry->func = autoremove_wake_function;
	INIT_LIST_HEAD(&wq_entry->entry);
}
EXPORT_SYMBOL(init_wait_entry);

void add_wait_queue(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry)
{
	wq_entry->flags &= ~WQE_EXCLUSIVE;
	nv::guard<spinlock_t, nv::irqsave> g(&wq_head->lock);
	__add_wait_queue(wq_head, wq_entry);
}
EXPORT_SYMBOL(add_wait_queue);

void add_wait_queue_exclusive(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry)
{
	wq_entry->flags |= WQE_EXCLUSIVE;
	nv::guard<spinlock_t, nv::irqsave> g(&wq_head->lock);
	__add_wait_queue_entry_tail(wq_head, wq_entry);
}
EXPORT_SYMBOL(add_wait_queue_exclusive);

void remove_wait_queue(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry)
{
	nv::guard<spinlock_t, nv::irqsave> g(&wq_head->lock);
	__remove_wait_queue(wq_head, wq_entry);
}
EXPORT_SYMBOL(remove_wait_queue);

/* The walk; the caller holds the lock. Returns what is left of nr_exclusive. */
int __wake_up_common(struct wait_queue_head *wq_head, unsigned int mode, int nr_exclusive,
		     int wake_flags, void *key, wait_queue_entry_t *bookmark)
{
	wait_queue_entry_t *curr, *next;
	int cnt = 0;

	if (bookmark && (bookmark->flags & WQE_BOOKMARK)) {
		curr = list_next_entry(bookmark, entry);
		list_del(&bookmark->entry);
		bookmark->flags = 0;
	} else {
		curr = list_first_entry(&wq_head->head, wait_queue_entry_t, entry);
	}
	if (&curr->entry == &wq_head->head)
		return nr_exclusive;

	list_for_each_entry_safe_from(curr, next, &wq_head->head, entry) {
		unsigned int flags = curr->flags;
		int ret;

		if (flags & WQE_BOOKMARK)
			continue;
		ret = curr->func(curr, mode, wake_flags, key);
		if (ret < 0)
			break;
		if (ret && (flags & WQE_EXCLUSIVE) && !--nr_exclusive)
			break;
		if (bookmark && (++cnt > WAITQUEUE_WALK_BREAK_CNT) && (&next->entry != &wq_head->head)) {
			bookmark->flags = WQE_BOOKMARK;
			list_add_tail(&bookmark->entry, &next->entry);
			break;
		}
	}
	return nr_exclusive;
}

static void __wake_up_common_lock(struct wait_queue_head *wq_head, unsigned int mode,
				  int nr_exclusive, int wake_flags, void *key)
{
	wait_queue_entry_t bookmark;

	bookmark.flags = 0;
	bookmark.private_ = NULL;
	bookmark.func = NULL;
	INIT_LIST_HEAD(&bookmark.entry);
	do {
		nv::guard<spinlock_t, nv::irqsave> g(&wq_head->lock);
		nr_exclusive = __wake_up_common(wq_head, mode, nr_exclusive, wake_flags, key, &bookmark);
	} while (bookmark.flags & WQE_BOOKMARK);
}

void __wake_up(struct wait_queue_head *wq_head, unsigned int mode, int nr_exclusive, void *key)
{
	__wake_up_common_lock(wq_head, mode, nr_exclusive, 0, key);
}
EXPORT_SYMBOL(__wake_up);

void __wake_up_locked(struct wait_queue_head *wq_head, unsigned int mode, int nr)
{
	__wake_up_common(wq_head, mode, nr, 0, NULL, NULL);
}
EXPORT_SYMBOL_GPL(__wake_up_locked);

void __wake_up_locked_key(struct wait_queue_head *wq_head, unsigned int mode, void *key)
{
	__wake_up_common(wq_head, mode, 1, 0, key, NULL);
}
EXPORT_SYMBOL_GPL(__wake_up_locked_key);

void __wake_up_locked_key_bookmark(struct wait_queue_head *wq_head, unsigned int mode, void *key,
				   wait_queue_entry_t *bookmark)
{
	__wake_up_common(wq_head, mode, 1, 0, key, bookmark);
}
EXPORT_SYMBOL_GPL(__wake_up_locked_key_bookmark);

void __wake_up_sync_key(struct wait_queue_head *wq_head, unsigned int mode, int nr_exclusive,
			void *key)
{
	if (!wq_head)
		return;
	__wake_up_common_lock(wq_head, mode, nr_exclusive, nr_exclusive == 1 ? WKF_SYNC : 0, key);
}
EXPORT_SYMBOL_GPL(__wake_up_sync_key);

void __wake_up_sync(struct wait_queue_head *wq_head, unsigned int mode, int nr_exclusive)
{
	__wake_up_sync_key(wq_head, mode, nr_exclusive, NULL);
}
EXPORT_SYMBOL_GPL(__wake_up_sync);

/* The queue is about to be freed: wake every poll waiter with hang-up. */
void __wake_up_pollfree(struct wait_queue_head *wq_head)
{
	__wake_up(wq_head, ST_NORMAL, 0, (void *)(unsigned long)0x4010);
	WARN_ON_ONCE(waitqueue_active(wq_head));
}
EXPORT_SYMBOL_GPL(__wake_up_pollfree);

void prepare_to_wait(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry, int state)
{
	wq_entry->flags &= ~WQE_EXCLUSIVE;
	nv::guard<spinlock_t, nv::irqsave> g(&wq_head->lock);
	if (list_empty(&wq_entry->entry))
		__add_wait_queue(wq_head, wq_entry);
	set_current_state(state);
}
EXPORT_SYMBOL(prepare_to_wait);

void prepare_to_wait_exclusive(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry,
			       int state)
{
	wq_entry->flags |= WQE_EXCLUSIVE;
	nv::guard<spinlock_t, nv::irqsave> g(&wq_head->lock);
	if (list_empty(&wq_entry->entry))
		__add_wait_queue_entry_tail(wq_head, wq_entry);
	set_current_state(state);
}
EXPORT_SYMBOL(prepare_to_wait_exclusive);

long prepare_to_wait_event(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry,
			   int state)
{
	nv::guard<spinlock_t, nv::irqsave> g(&wq_head->lock);

	if (signal_pending_state(state, current)) {
		list_del_init(&wq_entry->entry);
		return -ERESTARTSYS;
	}
	if (list_empty(&wq_entry->entry)) {
		if (wq_entry->flags & WQE_EXCLUSIVE)
			__add_wait_queue_entry_tail(wq_head, wq_entry);
		else
			__add_wait_queue(wq_head, wq_entry);
	}
	set_current_state(state);
	return 0;
}
EXPORT_SYMBOL(prepare_to_wait_event);

int do_wait_intr(wait_queue_head_t *wq, wait_queue_entry_t *wait) __no_thread_safety_analysis /* drops and retakes the wait-queue lock its caller holds */
{
	if (list_empty(&wait->entry))
		__add_wait_queue_entry_tail(wq, wait);
	set_current_state(ST_SLEEP);
	if (signal_pending(current))
		return -ERESTARTSYS;
	spin_unlock(&wq->lock);
	schedule();
	spin_lock(&wq->lock);
	return 0;
}
EXPORT_SYMBOL(do_wait_intr);

int do_wait_intr_irq(wait_queue_head_t *wq, wait_queue_entry_t *wait) __no_thread_safety_analysis /* drops and retakes the wait-queue lock its caller holds */
{
	if (list_empty(&wait->entry))
		__add_wait_queue_entry_tail(wq, wait);
	set_current_state(ST_SLEEP);
	if (signal_pending(current))
		return -ERESTARTSYS;
	spin_unlock_irq(&wq->lock);
	schedule();
	spin_lock_irq(&wq->lock);
	return 0;
}
EXPORT_SYMBOL(do_wait_intr_irq);

void finish_wait(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry)
{
	__set_current_state(ST_RUN);
	/* Self-linked both ways: a wake function already took it off. */
	if (!(READ_ONCE(wq_entry->entry.next) == &wq_entry->entry &&
	      READ_ONCE(wq_entry->entry.prev) == &wq_entry->entry)) {
		nv::guard<spinlock_t, nv::irqsave> g(&wq_head->lock);
		list_del_init(&wq_entry->entry);
	}
}
EXPORT_SYMBOL(finish_wait);

int default_wake_function(struct wait_queue_entry *curr, unsigned mode, int wake_flags, void *key)
{
	return try_to_wake_up((struct task_struct *)curr->private_, mode, wake_flags);
}
EXPORT_SYMBOL(default_wake_function);

int autoremove_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *key)
{
	int ret = default_wake_function(wq_entry, mode, sync, key);

	if (ret)
		list_del_init(&wq_entry->entry);
	return ret;
}
EXPORT_SYMBOL(autoremove_wake_function);

/* A stop request counts as a wake-up: kthread_stop may come just before the sleep. */
static inline bool is_kthread_should_stop(void)
{
	return (current->flags & PF_KTHREAD) && kthread_should_stop();
}

long wait_woken(struct wait_queue_entry *wq_entry, unsigned mode, long timeout)
{
	set_current_state(mode);
	if (!(wq_entry->flags & WQE_WOKEN) && !is_kthread_should_stop())
		timeout = schedule_timeout(timeout);
	__set_current_state(ST_RUN);
	__atomic_fetch_and(&wq_entry->flags, ~WQE_WOKEN, __ATOMIC_SEQ_CST);
	return timeout;
}
EXPORT_SYMBOL(wait_woken);

int woken_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *key)
{
	smp_mb();
	__atomic_fetch_or(&wq_entry->flags, WQE_WOKEN, __ATOMIC_SEQ_CST);
	return default_wake_function(wq_entry, mode, sync, key);
}
EXPORT_SYMBOL(woken_wake_function);

} /* extern "C" */
