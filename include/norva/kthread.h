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

#include <norva/compiler.h>
#include <norva/err.h>
#include <norva/sched.h>

__BEGIN_DECLS

__printf(4, 5) struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
							  const char *namefmt, ...);
struct task_struct *kthread_create_on_cpu(int (*threadfn)(void *data), void *data, unsigned int cpu,
					  const char *namefmt);
int kthread_stop(struct task_struct *k);
bool kthread_should_stop(void);
bool kthread_should_park(void);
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

#endif
