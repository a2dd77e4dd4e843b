/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Wait queues: a task queues an entry, sets its sleep state, tests its
 * condition and calls schedule(); the party causing the event walks the
 * queue calling each entry's wake function. Non-exclusive entries sit at
 * the front and are all woken; exclusive entries sit at the back and a
 * waker wakes only as many of them as it asks for.
 *
 *   wait_event(wq, cond);            sleeps until cond holds
 *   ret = wait_event_interruptible(wq, cond);   -ERESTARTSYS on a signal
 *   cond = true; wake_up(&wq);
 */
#ifndef _NORVA_WAIT_H
#define _NORVA_WAIT_H

#include <norva/list.h>
#include <norva/sched.h>
#include <norva/spinlock.h>

struct wait_queue_entry;
typedef int (*wait_queue_func_t)(struct wait_queue_entry *wq_entry, unsigned mode, int flags,
				 void *key);

#define WQE_EXCLUSIVE 0x01
#define WQE_WOKEN 0x02
#define WQE_BOOKMARK 0x04
#define WQ_FLAG_EXCLUSIVE WQE_EXCLUSIVE
#define WQ_FLAG_WOKEN WQE_WOKEN

/* Wake functions called after more entries than this drop the lock. */
#define WAITQUEUE_WALK_BREAK_CNT 64

struct wait_queue_entry {
	unsigned int flags;
	void *private_;
	wait_queue_func_t func;
	struct list_head entry;
};
typedef struct wait_queue_entry wait_queue_entry_t;

struct wait_queue_head {
	spinlock_t lock;
	struct list_head head;
};
typedef struct wait_queue_head wait_queue_head_t;

#define __WAIT_QUEUE_HEAD_INITIALIZER(name) \
	{ .lock = __SPIN_LOCK_UNLOCKED(name.lock), .head = { &(name).head, &(name).head } }
#define DECLARE_WAIT_QUEUE_HEAD(name) struct wait_queue_head name = __WAIT_QUEUE_HEAD_INITIALIZER(name)

__BEGIN_DECLS
void __init_waitqueue_head(struct wait_queue_head *wq_head, const char *name, void *key);
int default_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int flags, void *key);
int autoremove_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *key);
int woken_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *key);
void init_wait_entry(struct wait_queue_entry *wq_entry, int flags);
void add_wait_queue(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry);
void add_wait_queue_exclusive(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry);
void remove_wait_queue(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry);
void prepare_to_wait(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry, int state);
void prepare_to_wait_exclusive(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry,
			       int state);
long prepare_to_wait_event(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry,
			   int state);
void finish_wait(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry);
int do_wait_intr(wait_queue_head_t *wq, wait_queue_entry_t *wait);
int do_wait_intr_irq(wait_queue_head_t *wq, wait_queue_entry_t *wait);
long wait_woken(struct wait_queue_entry *wq_entry, unsigned mode, long timeout);
int __wake_up_common(struct wait_queue_head *wq_head, unsigned int mode, int nr_exclusive,
		     int wake_flags, void *key, wait_queue_entry_t *bookmark);
void __wake_up(struct wait_queue_head *wq_head, unsigned int mode, int nr, void *key);
void __wake_up_locked(struct wait_queue_head *wq_head, unsigned int mode, int nr);
void __wake_up_locked_key(struct wait_queue_head *wq_head, unsigned int mode, void *key);
void __wake_up_locked_key_bookmark(struct wait_queue_head *wq_head, unsigned int mode, void *key,
				   wait_queue_entry_t *bookmark);
void __wake_up_sync_key(struct wait_queue_head *wq_head, unsigned int mode, int nr, void *key);
void __wake_up_sync(struct wait_queue_head *wq_head, unsigned int mode, int nr);
void __wake_up_pollfree(struct wait_queue_head *wq_head);
__END_DECLS

#define init_waitqueue_head(wq_head) __init_waitqueue_head((wq_head), #wq_head, NULL)

static inline void init_waitqueue_entry(struct wait_queue_entry *wq_entry, struct task_struct *p)
{
	wq_entry->flags = 0;
	wq_entry->private_ = p;
	wq_entry->func = default_wake_function;
	INIT_LIST_HEAD(&wq_entry->entry);
}

static inline void init_waitqueue_func_entry(struct wait_queue_entry *wq_entry,
					     wait_queue_func_t func)
{
	wq_entry->flags = 0;
	wq_entry->private_ = NULL;
	wq_entry->func = func;
	INIT_LIST_HEAD(&wq_entry->entry);
}

/* Tested without the lock: pair a condition change with smp_mb() first. */
static inline int waitqueue_active(struct wait_queue_head *wq_head)
{
	return !list_empty(&wq_head->head);
}

static inline bool wq_has_sleeper(struct wait_queue_head *wq_head)
{
	smp_mb();
	return waitqueue_active(wq_head);
}

static inline void __add_wait_queue(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry)
{
	list_add(&wq_entry->entry, &wq_head->head);
}

static inline void __add_wait_queue_entry_tail(struct wait_queue_head *wq_head,
					       struct wait_queue_entry *wq_entry)
{
	list_add_tail(&wq_entry->entry, &wq_head->head);
}

static inline void __remove_wait_queue(struct wait_queue_head *wq_head,
				       struct wait_queue_entry *wq_entry)
{
	list_del(&wq_entry->entry);
}

#define DEFINE_WAIT_FUNC(name, function)                                       \
	struct wait_queue_entry name = { 0, current, function, { &(name).entry, &(name).entry } }
#define DEFINE_WAIT(name) DEFINE_WAIT_FUNC(name, autoremove_wake_function)
#define init_wait(wait)                                                        \
	do {                                                                       \
		(wait)->private_ = current;                                            \
		(wait)->func = autoremove_wake_function;                               \
		INIT_LIST_HEAD(&(wait)->entry);                                        \
		(wait)->flags = 0;                                                     \
	} while (0)

#define wake_up(x) __wake_up((x), ST_NORMAL, 1, NULL)
#define wake_up_nr(x, nr) __wake_up((x), ST_NORMAL, (nr), NULL)
#define wake_up_all(x) __wake_up((x), ST_NORMAL, 0, NULL)
#define wake_up_locked(x) __wake_up_locked((x), ST_NORMAL, 1)
#define wake_up_all_locked(x) __wake_up_locked((x), ST_NORMAL, 0)
#define wake_up_interruptible(x) __wake_up((x), ST_SLEEP, 1, NULL)
#define wake_up_interruptible_nr(x, nr) __wake_up((x), ST_SLEEP, (nr), NULL)
#define wake_up_interruptible_all(x) __wake_up((x), ST_SLEEP, 0, NULL)
#define wake_up_interruptible_sync(x) __wake_up_sync((x), ST_SLEEP, 1)
#define wake_up_poll(x, m) __wake_up((x), ST_NORMAL, 1, (void *)(unsigned long)(m))
#define wake_up_interruptible_poll(x, m) __wake_up((x), ST_SLEEP, 1, (void *)(unsigned long)(m))

/*
 * The wait-for-event loop: queue, set the state, test, sleep; `cmd` is the
 * sleep (schedule() or a timed form updating __ret). Returns 0, or
 * -ERESTARTSYS when a signal the state admits arrived (the entry is then
 * already off the queue).
 */
#define ___wait_is_interruptible(state) ((state) & (ST_SLEEP | ST_KILLABLE))

#define ___wait_event(wq_head, condition, state, exclusive, ret, cmd)          \
	({                                                                         \
		struct wait_queue_entry __wq_entry;                                    \
		long __ret = ret;                                                      \
		init_wait_entry(&__wq_entry, exclusive ? WQE_EXCLUSIVE : 0);           \
		for (;;) {                                                             \
			long __int = prepare_to_wait_event(&(wq_head), &__wq_entry, state); \
			if (condition)                                                     \
				break;                                                         \
			if (___wait_is_interruptible(state) && __int) {                    \
				__ret = __int;                                                 \
				goto __out;                                                    \
			}                                                                  \
			cmd;                                                               \
		}                                                                      \
		finish_wait(&(wq_head), &__wq_entry);                                  \
	__out:                                                                     \
		__ret;                                                                 \
	})

#define wait_event(wq_head, condition)                                         \
	do {                                                                       \
		_cond_resched();                                                       \
		if (condition)                                                         \
			break;                                                             \
		(void)___wait_event(wq_head, condition, ST_DEEP, 0, 0, schedule());    \
	} while (0)

#define wait_event_interruptible(wq_head, condition)                           \
	({                                                                         \
		int __ret = 0;                                                         \
		_cond_resched();                                                       \
		if (!(condition))                                                      \
			__ret = (int)___wait_event(wq_head, condition, ST_SLEEP, 0, 0, schedule()); \
		__ret;                                                                 \
	})

#define wait_event_killable(wq_head, condition)                                \
	({                                                                         \
		int __ret = 0;                                                         \
		_cond_resched();                                                       \
		if (!(condition))                                                      \
			__ret = (int)___wait_event(wq_head, condition, ST_KILLABLE_SLEEP, 0, 0, \
						   schedule());                                \
		__ret;                                                                 \
	})

#define wait_event_exclusive(wq_head, condition)                               \
	do {                                                                       \
		_cond_resched();                                                       \
		if (condition)                                                         \
			break;                                                             \
		(void)___wait_event(wq_head, condition, ST_DEEP, 1, 0, schedule());    \
	} while (0)

/* The condition of a timed wait: true, or time ran out (__ret 0). */
#define ___wait_cond_timeout(condition)                                        \
	({                                                                         \
		bool __cond = (condition);                                             \
		if (__cond && !__ret)                                                  \
			__ret = 1;                                                         \
		__cond || !__ret;                                                      \
	})

/* Returns the jiffies left (at least 1) when the condition held, else 0. */
#define wait_event_timeout(wq_head, condition, timeout)                        \
	({                                                                         \
		long __r = (timeout);                                                  \
		_cond_resched();                                                       \
		if (!___wait_cond_timeout_outer(condition, __r))                       \
			__r = ___wait_event(wq_head, ___wait_cond_timeout(condition), ST_DEEP, 0, \
					    __r, __ret = schedule_timeout(__ret));             \
		__r;                                                                   \
	})

/*
 * As wait_event_timeout, interruptibly: the jiffies left (at least 1) when
 * the condition held, 0 on time-out, or -ERESTARTSYS on a signal.
 */
#define wait_event_interruptible_timeout(wq_head, condition, timeout)          \
	({                                                                         \
		long __r = (timeout);                                                  \
		_cond_resched();                                                       \
		if (!___wait_cond_timeout_outer(condition, __r))                       \
			__r = ___wait_event(wq_head, ___wait_cond_timeout(condition), ST_SLEEP, 0, \
					    __r, __ret = schedule_timeout(__ret));             \
		__r;                                                                   \
	})

#define ___wait_cond_timeout_outer(condition, r)                               \
	({                                                                         \
		bool __c = (condition);                                                \
		if (__c && !(r))                                                       \
			(r) = 1;                                                           \
		__c;                                                                   \
	})

/* Last: the signal records hold wait queues, and the wait macros test signals. */
#include <norva/sched/signal.h>

#endif
