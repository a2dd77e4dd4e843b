// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the priority-inheritance mutex tests, beside the
 * scheduler's fixture: slot-numbered rt_mutexes and proxy waiters, the
 * policy of a slot's task, and read-outs of priorities and chains.
 */
#include <norva/rtmutex.h>
#include <norva/sched.h>
#include <norva/sched/rt.h>

extern "C" {

struct task_struct *fx_task(int slot);

static struct rt_mutex rfx_mutexes[4];
static struct rt_mutex_waiter rfx_waiters[8];

static struct task_struct *rfx_task(int slot)
{
	return slot < 0 ? &init_task : fx_task(slot);
}

struct rt_mutex *rfx_mutex(int i)
{
	rt_mutex_init(&rfx_mutexes[i]);
	return &rfx_mutexes[i];
}

/* The owner's slot as a task pointer (NULL: free); the waiters bit apart. */
struct task_struct *rfx_owner(struct rt_mutex *m)
{
	return rt_mutex_owner(m);
}

bool rfx_has_waiters(struct rt_mutex *m)
{
	return ((unsigned long)__atomic_load_n(&m->owner, __ATOMIC_RELAXED) & 1) != 0;
}

/* Slot's task as SCHED_FIFO at priority (0: back to SCHED_NORMAL). */
int rfx_set_fifo(int slot, int priority)
{
	struct sched_param p = {priority};

	return sched_setscheduler_nocheck(rfx_task(slot), priority ? POLICY_FIFO : POLICY_NORMAL, &p);
}

/* The priority in effect and the task's own. */
int rfx_prio(int slot) { return rfx_task(slot)->prio; }
int rfx_normal_prio(int slot) { return rfx_task(slot)->normal_prio; }
bool rfx_rt_class(int slot) { return rt_task(rfx_task(slot)); }
bool rfx_blocked(int slot) { return rfx_task(slot)->pi_blocked_on != NULL; }

/* Queues slot's task on m as a proxy waiter, with the full chain walk. */
int rfx_start_proxy(struct rt_mutex *m, int slot)
{
	struct rt_mutex_waiter *w = &rfx_waiters[slot + 1];

	rt_mutex_init_waiter(w);
	return rt_mutex_start_proxy_lock(m, w, rfx_task(slot));
}

/* Takes slot's proxy waiter off m again (the caller plays the waiter). */
void rfx_remove_proxy(struct rt_mutex *m, int slot)
{
	rt_mutex_cleanup_proxy_lock(m, &rfx_waiters[slot + 1]);
}

} /* extern "C" */
