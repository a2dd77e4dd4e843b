// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the kernel-thread double for the interrupt tests: each
 * kernel thread is a host thread (started by kthread_host.cpp) with its own
 * task and thread_info. A task sleeps in schedule() until its state is
 * running again; wake-ups set it under one host lock, so none is lost.
 *
 * Two modes: live, where a wake-up lets an interrupt thread run at once,
 * and stepped (the default), where wake_up_process only counts wake-ups of
 * a thread that has started and the test runs the thread's work itself;
 * creation, readiness, wait queues and stopping behave the same in both.
 */
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/sched.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <asm/thread_info.h>

extern "C" {

/* Host side: threads, one lock, one condition variable. */
void host_kd_spawn(int slot, void (*main)(void *), void *arg);
void host_kd_join(int slot);
void host_kd_lock(void);
void host_kd_unlock(void);
void host_kd_wait(void);
bool host_kd_wait_ms(unsigned long ms); /* false on timeout */
void host_kd_notify(void);

struct kd_thread {
	struct task_struct task;
	struct thread_info ti;
	int (*fn)(void *);
	void *data;
	bool should_stop, started, exited, sleeping;
	int result;
	int policy, prio;
	unsigned long allowed;
	int allowed_calls;
	struct callback_head *works;
};

static struct kd_thread kd[64];
static int kd_made, kd_live_mode, kd_wake_count, kd_stops, kd_fail_next;

struct task_struct *get_current(void) { return current_thread_info()->task; }

static struct kd_thread *kd_of(struct task_struct *t)
{
	for (int i = 0; i < kd_made; i++)
		if (&kd[i].task == t)
			return &kd[i];
	return nullptr;
}

void schedule(void)
{
	struct task_struct *me = current;
	struct kd_thread *k = kd_of(me);

	host_kd_lock();
	while (READ_ONCE(me->state) != TASK_RUNNING) {
		if (k)
			k->sleeping = true;
		host_kd_wait();
	}
	if (k)
		k->sleeping = false;
	host_kd_unlock();
}

/* Waits until every started thread sleeps or has exited (stepped mode: nothing runs then). */
void kd_wait_idle(void)
{
	host_kd_lock();
	for (;;) {
		bool busy = false;

		for (int i = 0; i < kd_made; i++)
			if (kd[i].started && !kd[i].exited && !kd[i].sleeping)
				busy = true;
		if (!busy)
			break;
		host_kd_wait_ms(1);
	}
	host_kd_unlock();
}

long schedule_timeout(long timeout)
{
	struct task_struct *me = current;
	bool woken = true;

	if (timeout == MAX_SCHEDULE_TIMEOUT) {
		schedule();
		return timeout;
	}
	host_kd_lock();
	while (READ_ONCE(me->state) != TASK_RUNNING && woken)
		woken = host_kd_wait_ms((unsigned long)timeout * 4);
	me->state = TASK_RUNNING;
	host_kd_unlock();
	return woken ? timeout : 0;
}

int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags)
{
	int ret = 0;

	host_kd_lock();
	if (READ_ONCE(p->state) & state) {
		if (kd_of(p) && !kd_live_mode) { extern int printk(const char *, ...); printk("WAKE %s by %p\n", p->comm, __builtin_return_address(0)); }
		WRITE_ONCE(p->state, TASK_RUNNING);
		ret = 1;
		host_kd_notify();
	}
	host_kd_unlock();
	return ret;
}

int wake_up_process(struct task_struct *p)
{
	struct kd_thread *k = kd_of(p);

	__atomic_fetch_add(&kd_wake_count, 1, __ATOMIC_SEQ_CST);
	if (k && k->started && !kd_live_mode)
		return 0;
	if (k)
		k->started = true;
	return try_to_wake_up(p, ST_NORMAL, 0);
}

static void kd_main(void *arg)
{
	struct kd_thread *k = (struct kd_thread *)arg;

	host_current_thread_info = &k->ti;
	schedule(); /* created stopped: runs once woken */
	k->result = k->should_stop ? -EINTR : k->fn(k->data);
	host_kd_lock();
	k->exited = true;
	host_kd_unlock();
}

struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
					   const char *namefmt, ...)
{
	struct kd_thread *k;
	va_list args;

	if (kd_fail_next) {
		kd_fail_next = 0;
		return (struct task_struct *)ERR_PTR(-ENOMEM);
	}
	if (kd_made >= (int)ARRAY_SIZE(kd))
		return (struct task_struct *)ERR_PTR(-EAGAIN);
	k = &kd[kd_made];
	memset(k, 0, sizeof(*k));
	k->task.stack = &k->ti;
	k->task.state = TASK_UNINTERRUPTIBLE;
	k->task.flags = PF_KTHREAD;
	k->task.usage.counter = 1;
	k->task.pid = 100 + kd_made;
	k->ti.task = &k->task;
	k->fn = threadfn;
	k->data = data;
	k->policy = -1;
	va_start(args, namefmt);
	vsnprintf(k->task.comm, sizeof(k->task.comm), namefmt, args);
	va_end(args);
	host_kd_spawn(kd_made, kd_main, k);
	kd_made++;
	return &k->task;
}

int kthread_stop(struct task_struct *t)
{
	struct kd_thread *k = kd_of(t);

	kd_stops++;
	k->should_stop = true;
	k->started = true;
	try_to_wake_up(t, ST_NORMAL, 0);
	host_kd_join((int)(k - kd));
	return k->result;
}

bool kthread_should_stop(void)
{
	struct kd_thread *k = kd_of(current);

	return k && READ_ONCE(k->should_stop);
}

void *kthread_data(struct task_struct *t) { return kd_of(t)->data; }

struct sched_param {
	int sched_priority;
};

int sched_setscheduler_nocheck(struct task_struct *p, int policy, const struct sched_param *param)
{
	struct kd_thread *k = kd_of(p);

	k->policy = policy;
	k->prio = param->sched_priority;
	return 0;
}

int set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *mask)
{
	struct kd_thread *k = kd_of(p);

	if (k) {
		k->allowed = mask->bits[0];
		k->allowed_calls++;
	}
	return 0;
}

int task_work_add(struct task_struct *task, struct callback_head *work, bool notify)
{
	struct kd_thread *k = kd_of(task);

	work->next = k->works;
	k->works = work;
	return 0;
}

struct callback_head *task_work_cancel(struct task_struct *task, void (*func)(struct callback_head *))
{
	struct kd_thread *k = kd_of(task);

	for (struct callback_head **p = &k->works; *p; p = &(*p)->next) {
		if ((*p)->func == func) {
			struct callback_head *w = *p;
			*p = w->next;
			return w;
		}
	}
	return nullptr;
}

/* Read-outs and switches for the tests. */
void kd_set_live(bool on) { kd_live_mode = on; }
void kd_fail_next_create(void) { kd_fail_next = 1; }
int kd_wakeups(void) { return __atomic_load_n(&kd_wake_count, __ATOMIC_SEQ_CST); }
void kd_reset_counts(void)
{
	kd_wake_count = 0;
	kd_stops = 0;
}
int kd_stops_count(void) { return kd_stops; }
int kd_threads_made(void) { return kd_made; }
const char *kd_comm(int i) { return kd[i].task.comm; }
int kd_policy(int i) { return kd[i].policy; }
int kd_prio(int i) { return kd[i].prio; }
int kd_usage(int i) { return kd[i].task.usage.counter; }
bool kd_exited(int i)
{
	host_kd_lock();
	bool e = kd[i].exited;
	host_kd_unlock();
	return e;
}
bool kd_has_exit_hook(int i) { return kd[i].works != nullptr; }
unsigned long kd_allowed(int i) { return kd[i].allowed; }
int kd_allowed_calls(int i) { return kd[i].allowed_calls; }
/* Whether the calling code runs in thread i. */
bool kd_current_is(int i) { return current == &kd[i].task; }
int kd_current_index(void)
{
	struct kd_thread *k = kd_of(current);
	return k ? (int)(k - kd) : -1;
}

/* The thread's exit as the process code would run it: the exit hooks with the task exiting. */
void kd_run_exit_hooks_of_current(void)
{
	struct kd_thread *k = kd_of(current);

	current->flags |= 0x00000004; /* exiting */
	while (k->works) {
		struct callback_head *w = k->works;
		k->works = w->next;
		w->func(w);
	}
	current->flags &= ~0x00000004u;
}
}

extern "C" int kd_index_of(struct task_struct *t)
{
	struct kd_thread *k = kd_of(t);
	return k ? (int)(k - kd) : -1;
}
