// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the process tests: boots the scheduler on the
 * test's thread (init_task becomes CPU 0's idle task), then the PID table
 * and the task cache, and stands in for the services these tests do not
 * link (the scheduler clock, the reschedule interrupt, interrupt entry,
 * the bottom-half re-enable). Scenarios that must sleep run in a kernel
 * thread made by kernel_thread; the test thread, as the idle task, lets
 * the others run until they all sleep.
 */
#include "../../../kernel/sched/sched.h"
#include "../../host/percpu_copies.h"
#include <norva/completion.h>
#include <norva/cred.h>
#include <norva/security.h>
#include <norva/cpumask.h>
#include <norva/kthread.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/radix-tree.h>
#include <norva/sched/task.h>
#include <norva/string.h>
#include <norva/timekeeping.h>
#include <norva/wait.h>
#include <uapi/norva/sched.h>
#include <asm/pgtable.h>

extern "C" {

volatile unsigned long jiffies;
unsigned long totalram_pages = 65536; /* 256 MiB: max_threads 4096 */

unsigned long __per_cpu_offset[NR_CPUS];
#define PFX_PERCPU_SPAN (256 << 10)
static char pfx_percpu_copies[NR_CPUS][PFX_PERCPU_SPAN] __aligned(64);

static void pfx_percpu_setup(void)
{
	host_percpu_copies(&pfx_percpu_copies[0][0], PFX_PERCPU_SPAN);
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
		memset(cpu_rq(cpu), 0, sizeof(struct rq));
		per_cpu(cpufreq_update_util_data, cpu) = NULL;
	}
}

static unsigned long long pfx_clock;

unsigned long long sched_clock(void)
{
	return __atomic_add_fetch(&pfx_clock, 1000, __ATOMIC_RELAXED);
}

/* The kernel address space's directory, which init_mm names; nothing here walks it. */
pgd_t swapper_pg_dir[PTRS_PER_PGD];

/* Creation times read the fixture's clock too. */
ktime_t ktime_get(void)
{
	return (ktime_t)__atomic_load_n(&pfx_clock, __ATOMIC_RELAXED);
}

ktime_t ktime_get_with_offset(enum tk_offsets offs)
{
	return ktime_get();
}

void smp_send_reschedule(int cpu) {}
void irq_enter(void) { __preempt_count_add(HARDIRQ_OFFSET); }
void irq_exit(void) { __preempt_count_sub(HARDIRQ_OFFSET); }
void __local_bh_enable_ip(unsigned long ip, unsigned int cnt) { __preempt_count_sub((int)cnt); }
void add_taint(unsigned flag, int lockdep_ok) {}
char __lock_text_start[1], __lock_text_end[1], __sched_text_start[1], __sched_text_end[1];
void arch_cpu_idle(void) { local_irq_enable(); }
void arch_cpu_idle_prepare(void) {}
void arch_cpu_idle_enter(void) {}
void arch_cpu_idle_exit(void) {}

long schedule_timeout(long timeout)
{
	schedule();
	return timeout;
}

void fx_set_current_ti(void *ti) { host_current_thread_info = (struct thread_info *)ti; }
void *fx_ti_of(struct task_struct *p) { return task_thread_info(p); }

/*
 * Fresh state for each test: one CPU, the scheduler, an empty PID table
 * and task list. Tasks of earlier tests that still sleep stay where they
 * are (they are never run again).
 */
static struct task_struct *pfx_graveyard[512];
static int pfx_buried;

void pfx_boot(void)
{
	struct task_struct *p;

	/* The sleepers of the last test stay reachable (for the leak checker). */
	if (init_task.tasks.next)
		list_for_each_entry(p, &init_task.tasks, tasks)
			if (pfx_buried < (int)ARRAY_SIZE(pfx_graveyard))
				pfx_graveyard[pfx_buried++] = p;
	idr_destroy(&init_pid_ns.idr);

	fx_set_current_ti(&init_thread_union.thread_info);
	memset(&init_thread_union.thread_info, 0, sizeof(init_thread_union.thread_info));
	init_thread_union.thread_info.task = &init_task;
	init_task.stack = &init_thread_union;
	*end_of_stack(&init_task) = STACK_END_MAGIC;
	init_task.state = ST_RUN;
	init_task.flags = PF_KTHREAD;
	init_task.static_prio = init_task.normal_prio = init_task.prio = DEFAULT_PRIO;
	init_task.policy = POLICY_NORMAL;
	INIT_LIST_HEAD(&init_task.children);
	INIT_LIST_HEAD(&init_task.tasks);
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
		set_cpu_possible(cpu, true);
		set_cpu_present(cpu, cpu == 0);
		set_cpu_online(cpu, cpu == 0);
		set_cpu_active(cpu, cpu == 0);
	}
	pfx_percpu_setup();
	sysctl_sched_features = SCHED_FEAT_DEFAULTS;
	sched_init();
	sched_clock_init();

	static bool radix_tree_ready;
	if (!radix_tree_ready) {
		radix_tree_init();
		radix_tree_ready = true;
	}
	init_pid_ns.pid_allocated = PIDNS_ADDING;
	init_pid_ns.child_reaper = &init_task;
	/* The caches are made once; later boots start an empty PID table. */
	static bool caches_made;
	if (!caches_made) {
		pid_idr_init();
		cred_init();
		fork_init();
		proc_caches_init();
		security_init();
		caches_made = true;
	} else {
		idr_init(&init_pid_ns.idr);
		init_task.thread_pid = &init_struct_pid;
	}
	nr_threads = 0;
	kthreadd_task = NULL;
}

/* Lets every other task run until all of them sleep; returns how many are still runnable. */
int pfx_run_until_idle(void)
{
	int rounds = 0;

	while (cpu_rq(0)->nr_running && rounds < 100000) {
		set_tsk_need_resched(current);
		schedule();
		rounds++;
	}
	return (int)cpu_rq(0)->nr_running;
}

/* A scenario in a kernel thread: runs fn(arg), then sleeps for good. */
struct pfx_scenario {
	void (*fn)(void *);
	void *arg;
	bool done;
};

static int pfx_scenario_main(void *data)
{
	struct pfx_scenario *sc = (struct pfx_scenario *)data;

	sc->fn(sc->arg);
	sc->done = true;
	for (;;) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		schedule();
	}
	return 0;
}

/* Runs fn(arg) in a kernel thread to its end; false if it did not get there. */
bool pfx_run(void (*fn)(void *), void *arg)
{
	static struct pfx_scenario sc;

	sc = (struct pfx_scenario){fn, arg, false};
	if (kernel_thread(pfx_scenario_main, &sc, CLONE_FS) < 0)
		return false;
	pfx_run_until_idle();
	return sc.done;
}

/* kthreadd as PID n, as rest_init makes it. */
int pfx_start_kthreadd(void)
{
	int pid = kernel_thread(kthreadd, NULL, CLONE_FS | CLONE_FILES);

	if (pid > 0)
		kthreadd_task = find_task_by_pid_ns(pid, &init_pid_ns);
	pfx_run_until_idle();
	return pid;
}

/* Read-outs for the tests. */
int pfx_pid(struct task_struct *t) { return t->pid; }
int pfx_exit_state(struct task_struct *t) { return t->exit_state; }
const char *pfx_comm(struct task_struct *t) { return t->comm; }
struct task_struct *pfx_parent(struct task_struct *t) { return t->real_parent; }
struct task_struct *pfx_init_task(void) { return &init_task; }
struct task_struct *pfx_reaper(void) { return init_pid_ns.child_reaper; }
int pfx_usage(struct task_struct *t) { return atomic_read(&t->usage); }
int pfx_nr_threads(void) { return nr_threads; }
int pfx_children(struct task_struct *t)
{
	int n = 0;
	struct list_head *pos;

	list_for_each(pos, &t->children)
		n++;
	return n;
}
void pfx_set_max_threads(int n) { max_threads = n; }
int pfx_max_threads(void) { return max_threads; }
unsigned int pfx_pid_cursor(void) { return idr_get_cursor(&init_pid_ns.idr); }
void pfx_set_pid_cursor(unsigned int c) { idr_set_cursor(&init_pid_ns.idr, c); }
struct pid_namespace *pfx_ns(void) { return &init_pid_ns; }
int pfx_pid_number(struct pid *pid) { return pid_nr(pid); }

int pfx_nr_cpus_allowed(struct task_struct *t) { return t->nr_cpus_allowed; }
int pfx_set_normal_prio(struct task_struct *t, int prio)
{
	int old = t->normal_prio;

	t->normal_prio = prio;
	return old;
}
/* Another CPU's hold of a task's pi_lock (say, while it wakes the task). */
void pfx_pi_lock(struct task_struct *t) { raw_spin_lock(&t->pi_lock); }
void pfx_pi_unlock(struct task_struct *t) { raw_spin_unlock(&t->pi_lock); }

/*
 * A kernel thread that sleeps in wait_woken until it is asked to stop. It
 * tests kthread_should_stop, then waits (running, so it does not sleep)
 * until the stopper has had its turn, and only then calls wait_woken: the
 * stop request falls between its check and its sleep, and nothing else
 * will ever wake it.
 */
struct pfx_woken_waiter {
	volatile bool checked;
	volatile bool stop_sent;
};

int pfx_woken_waiter_fn(void *data)
{
	struct pfx_woken_waiter *w = (struct pfx_woken_waiter *)data;
	static DECLARE_WAIT_QUEUE_HEAD(queue);
	DEFINE_WAIT_FUNC(wait, woken_wake_function);

	add_wait_queue(&queue, &wait);
	while (!kthread_should_stop()) {
		w->checked = true;
		while (!w->stop_sent)
			schedule();
		wait_woken(&wait, TASK_INTERRUPTIBLE, MAX_SCHEDULE_TIMEOUT);
	}
	remove_wait_queue(&queue, &wait);
	return 3;
}

} /* extern "C" */

extern "C" {
void pfx_get(struct task_struct *t) { get_task_struct(t); }
void pfx_put(struct task_struct *t) { put_task_struct(t); }
}
