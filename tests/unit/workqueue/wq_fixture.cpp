// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the workqueue tests, compiled like the kernel:
 * the real scheduler of the sched fixture runs the workers on one CPU, and
 * this file stands in for kernel threads (created asleep, started by their
 * first wake-up), the timer wheel (timers fire when the test advances
 * jiffies) and dynamic per-CPU memory (carved out of a static per-CPU area).
 */
#include <norva/completion.h>
#include <norva/cpumask.h>
#include <norva/jiffies.h>
#include <norva/kthread.h>
#include <norva/percpu.h>
#include <norva/radix-tree.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <norva/string.h>
#include <norva/timer.h>
#include <norva/timekeeping.h>
#include <norva/init.h>
#include <norva/workqueue.h>

#include "../../../kernel/sched/sched.h"
#include "../../../kernel/workqueue_internal.h"

extern "C" {

extern volatile unsigned long jiffies;
void fx_boot(int cpus);

/* Kernel threads. */

#define WF_SLOTS 96
struct wf_thread {
	struct task_struct task;
	int (*fn)(void *);
	void *data;
	bool should_stop, exited;
	int result;
	struct completion exited_done;
};
static struct wf_thread wf_threads[WF_SLOTS];
static union thread_union wf_stacks[WF_SLOTS] __aligned(THREAD_SIZE);
static int wf_nr_threads;
/* Set by a test: thread creation fails with -ENOMEM. */
bool wf_fail_threads;

static struct wf_thread *wf_of(struct task_struct *k)
{
	return container_of(k, struct wf_thread, task);
}

static void wf_trampoline(void *arg)
{
	struct wf_thread *t = (struct wf_thread *)arg;

	t->result = t->fn(t->data);
	t->exited = true;
	complete(&t->exited_done);
	do_task_dead();
}

struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
					   const char namefmt[], ...)
{
	struct wf_thread *t;
	struct task_struct *p;
	va_list args;

	if (wf_nr_threads == WF_SLOTS || wf_fail_threads)
		return (struct task_struct *)ERR_PTR(-ENOMEM);
	t = &wf_threads[wf_nr_threads];
	p = &t->task;
	union thread_union *stack = &wf_stacks[wf_nr_threads++];

	memset(t, 0, sizeof(*t));
	memset(&stack->thread_info, 0, sizeof(stack->thread_info));
	p->stack = stack;
	stack->thread_info.task = p;
	*end_of_stack(p) = STACK_END_MAGIC;
	p->static_prio = p->normal_prio = p->prio = DEFAULT_PRIO;
	p->usage.counter = 1;
	raw_spin_lock_init(&p->pi_lock);
	cpumask_copy(&p->cpus_allowed, cpumask_of(0));
	p->nr_cpus_allowed = 1;
	va_start(args, namefmt);
	vsnprintf(p->comm, sizeof(p->comm), namefmt, args);
	va_end(args);
	p->sched_class = &fair_sched_class;
	set_load_weight(p);
	INIT_LIST_HEAD(&p->se.group_node);
	__set_task_cpu(p, 0);
	p->flags = PF_KTHREAD;
	t->fn = threadfn;
	t->data = data;
	init_completion(&t->exited_done);
	copy_thread(0, (unsigned long)wf_trampoline, (unsigned long)t, p);
	if (sched_fork(0, p))
		return (struct task_struct *)ERR_PTR(-ENOMEM);
	/* Asleep until its creator wakes it, as a new kernel thread is. */
	p->state = ST_DEEP;
	return p;
}

void *kthread_data(struct task_struct *k)
{
	return wf_of(k)->data;
}

bool kthread_should_stop(void)
{
	return wf_of(current)->should_stop;
}

int kthread_stop(struct task_struct *k)
{
	struct wf_thread *t = wf_of(k);

	t->should_stop = true;
	wake_up_process(k);
	wait_for_completion(&t->exited_done);
	return t->result;
}

void kthread_bind_mask(struct task_struct *k, const struct cpumask *mask) {}
void kthread_bind(struct task_struct *k, unsigned int cpu) {}

void __set_task_comm(struct task_struct *tsk, const char *buf, bool exec)
{
	strscpy(tsk->comm, buf, sizeof(tsk->comm));
}

/* A sleeping time-out: no time passes on its own, a wake-up ends it. */
long schedule_timeout_interruptible(long timeout)
{
	__set_current_state(ST_SLEEP);
	return schedule_timeout(timeout);
}

long schedule_timeout_uninterruptible(long timeout)
{
	__set_current_state(ST_DEEP);
	return schedule_timeout(timeout);
}

unsigned int jiffies_to_msecs(const unsigned long j)
{
	return (unsigned int)(j * (1000 / HZ));
}

/* Timers: armed ones sit in a table and fire when wf_advance passes their expiry. */

#define WF_TIMERS 64
static struct timer_list *wf_timers[WF_TIMERS];

void init_timer_key(struct timer_list *timer, void (*func)(struct timer_list *), unsigned int flags,
		    const char *name, struct lock_class_key *key)
{
	timer->entry.pprev = NULL;
	timer->entry.next = NULL;
	timer->function = func;
	timer->flags = flags;
}

int del_timer(struct timer_list *timer)
{
	for (int i = 0; i < WF_TIMERS; i++) {
		if (wf_timers[i] == timer) {
			wf_timers[i] = NULL;
			timer->entry.pprev = NULL;
			return 1;
		}
	}
	return 0;
}

int del_timer_sync(struct timer_list *timer)
{
	return del_timer(timer);
}

int mod_timer(struct timer_list *timer, unsigned long expires)
{
	int was = del_timer(timer);

	timer->expires = expires;
	for (int i = 0; i < WF_TIMERS; i++) {
		if (!wf_timers[i]) {
			wf_timers[i] = timer;
			timer->entry.pprev = (struct hlist_node **)&wf_timers[i];
			break;
		}
	}
	return was;
}

void add_timer(struct timer_list *timer)
{
	mod_timer(timer, timer->expires);
}

void add_timer_on(struct timer_list *timer, int cpu)
{
	mod_timer(timer, timer->expires);
}

/* Advances jiffies by n, firing the timers due, with interrupts off as the softirq would. */
void wf_advance(unsigned long n)
{
	jiffies += n;
	for (int i = 0; i < WF_TIMERS; i++) {
		struct timer_list *timer = wf_timers[i];
		unsigned long flags;

		if (!timer || time_before(jiffies, timer->expires))
			continue;
		wf_timers[i] = NULL;
		timer->entry.pprev = NULL;
		local_irq_save(flags);
		timer->function(timer);
		local_irq_restore(flags);
	}
}

/* Dynamic per-CPU memory from a static per-CPU area, never given back. */

struct wf_pcpu_area {
	char bytes[48 << 10];
} __aligned(256);
static DEFINE_PER_CPU(struct wf_pcpu_area, wf_pcpu_area);
static size_t wf_pcpu_used;

void __percpu *__alloc_percpu(size_t size, size_t align)
{
	char *base = (char *)&wf_pcpu_area;
	unsigned int cpu;

	/* Every CPU's copy of the block must be aligned: the copies lie whole spans apart. */
	while (wf_pcpu_used + size <= sizeof(struct wf_pcpu_area) &&
	       ((unsigned long)per_cpu_ptr(base + wf_pcpu_used, 0) & (align - 1)))
		wf_pcpu_used++;
	if (wf_pcpu_used + size > sizeof(struct wf_pcpu_area))
		return NULL;
	for_each_possible_cpu(cpu)
		BUG_ON((unsigned long)per_cpu_ptr(base + wf_pcpu_used, cpu) & (align - 1));
	for_each_possible_cpu(cpu)
		memset(per_cpu_ptr(base + wf_pcpu_used, cpu), 0, size);
	wf_pcpu_used += size;
	return (void __percpu *)(base + wf_pcpu_used - size);
}

void free_percpu(void __percpu *ptr) {}

/* What the asynchronous calls read: the start-up state and the clock. */
bool initcall_debug;
enum system_states system_state = SYSTEM_RUNNING;

ktime_t ktime_get(void)
{
	return (ktime_t)jiffies * 4000000;
}

/* No device model here: no test queue asks for sysfs. */
int workqueue_sysfs_register(struct workqueue_struct *wq)
{
	return -ENODEV;
}

void workqueue_sysfs_unregister(struct workqueue_struct *wq) {}

/* Views for the tests, which see plain types only. */

int wf_work_pool_id(struct work_struct *work)
{
	return get_work_pool_id(work);
}

unsigned int wf_work_data(struct work_struct *work)
{
	return (unsigned int)atomic_read(&work->data);
}

bool wf_task_exists(const char *name)
{
	for (int i = 0; i < wf_nr_threads; i++)
		if (!strcmp(wf_threads[i].task.comm, name) && !wf_threads[i].exited)
			return true;
	return false;
}

int wf_pool_workers(int cpu, int highpri)
{
	return per_cpu(cpu_worker_pools, cpu)[highpri].nr_workers;
}

int wf_pool_idle(int cpu, int highpri)
{
	return per_cpu(cpu_worker_pools, cpu)[highpri].nr_idle;
}

/* Wakes the manager of a per-CPU pool out of its creation cool-down. */
bool wf_wake_manager(int cpu, int highpri)
{
	struct worker *manager = per_cpu(cpu_worker_pools, cpu)[highpri].manager;

	return manager && wake_up_process(manager->task);
}

/* A kernel thread running fn(arg) once, for scenarios that must sleep. */
static int wf_runner(void *arg)
{
	void (**fnp)(void) = (void (**)(void))arg;

	(*fnp)();
	return 0;
}

bool wf_run_in_task(void (**fnp)(void))
{
	struct task_struct *p = kthread_create(wf_runner, fnp, "wf_runner");

	if (IS_ERR(p))
		return false;
	wake_up_process(p);
	return true;
}

/* The scheduler on one CPU, and the ID tables' node cache. */
void wf_boot(void)
{
	fx_boot(1);
	radix_tree_init();
	wf_nr_threads = 0;
	memset(wf_timers, 0, sizeof(wf_timers));
}

} /* extern "C" */
