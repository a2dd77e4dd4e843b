/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel threads. kthreadd (PID 2) creates every one of them on request;
 * a new thread sleeps until its creator wakes it.
 *
 *   t = kthread_create_on_node(fn, data, -1, "name/%d", n);  stopped, or ERR_PTR
 *   wake_up_process(t);                                       starts it
 *   in fn: while (!kthread_should_stop()) { ... }
 *   kthread_stop(t);                  asks it to stop, wakes it, waits, gives fn's result
 */
#ifndef _NORVA_KTHREAD_H
#define _NORVA_KTHREAD_H

#include <norva/completion.h>
#include <norva/compiler.h>
#include <norva/err.h>
#include <norva/list.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/timer.h>

__BEGIN_DECLS

__printf(4, 5) struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
							  const char *namefmt, ...);
struct task_struct *kthread_create_on_cpu(int (*threadfn)(void *data), void *data, unsigned int cpu,
					  const char *namefmt);
int kthread_stop(struct task_struct *k);
bool kthread_should_stop(void);
bool kthread_should_park(void);
/* May sleep: freezes current if a freeze is in progress (whether it did in *was_frozen). */
bool kthread_freezable_should_stop(bool *was_frozen);
int kthread_park(struct task_struct *k);
void kthread_unpark(struct task_struct *k);
void kthread_parkme(void);
void kthread_bind(struct task_struct *k, unsigned int cpu);
void kthread_bind_mask(struct task_struct *k, const struct cpumask *mask);
void kthread_set_per_cpu(struct task_struct *k, int cpu);
bool kthread_is_per_cpu(struct task_struct *k);
void *kthread_data(struct task_struct *k);

/* The creator thread (PID 2) and its task, set by the start-up code. */
int kthreadd(void *unused);
extern struct task_struct *kthreadd_task;

/* For the process code: the node a new task is allocated on, the record's release. */
int tsk_fork_get_node(struct task_struct *tsk);
void free_kthread_struct(struct task_struct *k);

__END_DECLS

#ifndef NUMA_NO_NODE
#define NUMA_NO_NODE (-1)
#endif

#define kthread_create(threadfn, data, namefmt, arg...) \
	kthread_create_on_node(threadfn, data, NUMA_NO_NODE, namefmt, ##arg)

/* Creates the thread and starts it at once. */
#define kthread_run(threadfn, data, namefmt, ...)                                        \
	({                                                                               \
		struct task_struct *__k = kthread_create(threadfn, data, namefmt, ##__VA_ARGS__); \
		if (!IS_ERR(__k))                                                        \
			wake_up_process(__k);                                            \
		__k;                                                                     \
	})

/*
 * Kthread workers: a kernel thread that runs queued items one at a time,
 * some after a delay.
 *
 *   w = kthread_create_worker(0, "name");             or ERR_PTR
 *   kthread_init_work(&item, fn);  kthread_queue_work(w, &item);
 *   kthread_init_delayed_work(&d, fn);  kthread_queue_delayed_work(w, &d, jiffies);
 *   kthread_flush_worker(w);  kthread_cancel_work_sync(&item);
 *   kthread_destroy_worker(w);
 *
 * An item belongs to the worker it was first queued on; it must never be
 * queued on another.
 */
struct kthread_work;
typedef void (*kthread_work_func_t)(struct kthread_work *work);

/* kthread_worker.flags */
#define KTW_FREEZABLE (1U << 0) /* the thread takes part in freezing */

struct kthread_worker {
	unsigned int flags;
	spinlock_t lock; /* taken with interrupts off: the delay timers queue items */
	struct list_head work_list __guarded_by(&lock);
	struct list_head delayed_work_list __guarded_by(&lock); /* items whose timer runs */
	struct task_struct *task;	  /* the thread; cleared under lock as it stops */
	struct kthread_work *current_work __guarded_by(&lock);
};

struct kthread_work {
	struct list_head node; /* in one of the worker's lists, under its lock; empty when not */
	kthread_work_func_t func;
	struct kthread_worker *worker;
	int canceling; /* under the worker's lock; while positive, queuing is refused */
};

struct kthread_delayed_work {
	struct kthread_work work;
	struct timer_list timer; /* its function is kthread_delayed_work_timer_fn */
};

#define KTHREAD_WORK_INIT(work, fn) { .node = LIST_HEAD_INIT((work).node), .func = (fn) }

__BEGIN_DECLS
void __kthread_init_worker(struct kthread_worker *worker);
int kthread_worker_fn(void *worker_ptr);
__printf(2, 3) struct kthread_worker *kthread_create_worker(unsigned int flags, const char namefmt[], ...);
__printf(3, 4) struct kthread_worker *kthread_create_worker_on_cpu(int cpu, unsigned int flags,
								   const char namefmt[], ...);
void kthread_destroy_worker(struct kthread_worker *worker);

bool kthread_queue_work(struct kthread_worker *worker, struct kthread_work *work);
bool kthread_queue_delayed_work(struct kthread_worker *worker, struct kthread_delayed_work *dwork,
				unsigned long delay);
bool kthread_mod_delayed_work(struct kthread_worker *worker, struct kthread_delayed_work *dwork,
			      unsigned long delay);
void kthread_delayed_work_timer_fn(struct timer_list *t);
void kthread_flush_work(struct kthread_work *work);
void kthread_flush_worker(struct kthread_worker *worker);
bool kthread_cancel_work_sync(struct kthread_work *work);
bool kthread_cancel_delayed_work_sync(struct kthread_delayed_work *dwork);
__END_DECLS

#define kthread_init_worker(worker) __kthread_init_worker(worker)

#define kthread_init_work(work, fn)                   \
	do {                                          \
		INIT_LIST_HEAD(&(work)->node);        \
		(work)->func = (fn);                  \
		(work)->worker = NULL;                \
		(work)->canceling = 0;                \
	} while (0)

#define kthread_init_delayed_work(dwork, fn)                                          \
	do {                                                                          \
		kthread_init_work(&(dwork)->work, (fn));                              \
		timer_setup(&(dwork)->timer, kthread_delayed_work_timer_fn, TIMER_IRQSAFE); \
	} while (0)

#endif
