// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the ld_semaphore tests: each host thread is one task. A
 * task sleeps in the host's sleep service (ldsem_host_sleep, the test
 * side) until it is woken or the test expires its timeout, so timeouts
 * are decided by the test, never by the clock.
 */
#include <norva/atomic.h>
#include <norva/sched.h>
#include <norva/tty_ldisc.h>

extern "C" {

/* Test side: blocks the task until woken (returns timeout) or expired (returns 0). */
long ldsem_host_sleep(struct task_struct *task, long timeout);
void ldsem_host_wake(struct task_struct *task);

#define LDFX_TASKS 8
static struct task_struct ldfx_tasks[LDFX_TASKS];
static thread_local struct task_struct *ldfx_current;

struct task_struct *get_current(void) { return ldfx_current; }

void ldfx_become(int n)
{
	ldfx_current = &ldfx_tasks[n];
	atomic_set(&ldfx_current->usage, 1);
	ldfx_current->state = TASK_RUNNING;
}

struct task_struct *ldfx_task(int n) { return &ldfx_tasks[n]; }

long schedule_timeout(long timeout)
{
	long left = ldsem_host_sleep(ldfx_current, timeout);

	ldfx_current->state = TASK_RUNNING;
	return left;
}

int wake_up_process(struct task_struct *p)
{
	ldsem_host_wake(p);
	return 1;
}

void __put_task_struct(struct task_struct *t) {}
int _cond_resched(void) { return 0; }

static struct ld_semaphore ldfx_sem;

struct ld_semaphore *ldfx_sem_new(void)
{
	__init_ldsem(&ldfx_sem, "ldfx", nullptr);
	return &ldfx_sem;
}

/* Lock state as the tests inspect it. */
int ldfx_count(struct ld_semaphore *sem) { return atomic_read(&sem->count); }

unsigned int ldfx_wait_readers(struct ld_semaphore *sem) __no_thread_safety_analysis
{
	return __atomic_load_n(&sem->wait_readers, __ATOMIC_SEQ_CST);
}

/* Task references the queued readers hold (each queued reader holds one on itself). */
int ldfx_task_refs(int n) { return atomic_read(&ldfx_tasks[n].usage); }

} /* extern "C" */
