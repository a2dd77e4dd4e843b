/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel threads, as the process code provides them. These are the
 * declarations only; the interrupt threads are built on them.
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
int kthread_stop(struct task_struct *k);
bool kthread_should_stop(void);
void *kthread_data(struct task_struct *k);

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
