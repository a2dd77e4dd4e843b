// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the scheduler tests, compiled like the kernel:
 * boots the scheduler on the test's thread (init_task becomes CPU 0's idle
 * task), makes tasks, and stands in for the services these tests do not
 * link (the scheduler clock, the reschedule interrupt, interrupt entry and
 * the bottom-half re-enable, the final task release).
 */
#include "../../../kernel/sched/sched.h"
#include "../../host/percpu_copies.h"
#include <norva/cpumask.h>
#include <norva/sched/signal.h>
#include <norva/completion.h>
#include <norva/ratelimit.h>
#include <norva/semaphore.h>
#include <norva/string.h>
#include <norva/swait.h>
#include <norva/wait_bit.h>
#include <norva/sched/wake_q.h>

extern "C" {

volatile unsigned long jiffies;
unsigned long long fx_clock;
int fx_resched_ipis[NR_CPUS];
int fx_released;
int fx_bh_enables;

/*
 * Per-CPU areas: each CPU has its own copy of the span that holds the
 * scheduler's per-CPU variables, as after the start-up's per-CPU set-up,
 * so data reached without per_cpu shows. (tests/host/percpu.ld gathers
 * those variables into one section, as the image's linker script does.)
 */
unsigned long __per_cpu_offset[NR_CPUS];
#define FX_PERCPU_SPAN (256 << 10)
static char fx_percpu_copies[NR_CPUS][FX_PERCPU_SPAN] __aligned(64);

static void fx_percpu_setup(void)
{
	host_percpu_copies(&fx_percpu_copies[0][0], FX_PERCPU_SPAN);
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
		memset(cpu_rq(cpu), 0, sizeof(struct rq));
		per_cpu(cpufreq_update_util_data, cpu) = NULL;
	}
}

unsigned long long sched_clock(void)
{
	return __atomic_load_n(&fx_clock, __ATOMIC_RELAXED);
}

void smp_send_reschedule(int cpu)
{
	__atomic_fetch_add(&fx_resched_ipis[cpu], 1, __ATOMIC_SEQ_CST);
}

void irq_enter(void) { __preempt_count_add(HARDIRQ_OFFSET); }
void irq_exit(void) { __preempt_count_sub(HARDIRQ_OFFSET); }

void __local_bh_enable_ip(unsigned long ip, unsigned int cnt)
{
	fx_bh_enables++;
	__preempt_count_sub((int)cnt);
}

void __put_task_struct(struct task_struct *t)
{
	fx_released++;
}

void add_taint(unsigned flag, int lockdep_ok) {}

/* Section bounds the host build has no linker script for. */
char __lock_text_start[1], __lock_text_end[1], __sched_text_start[1], __sched_text_end[1];

/* The processor's idle hooks: no wait, interrupts on. */
void arch_cpu_idle(void) { local_irq_enable(); }
void arch_cpu_idle_prepare(void) {}
void arch_cpu_idle_enter(void) {}
void arch_cpu_idle_exit(void) {}

/*
 * Sleeping with a time-out (the timer code's): no time passes in these
 * tests, so a timed sleep ends by a wake-up with all its jiffies left.
 */
long schedule_timeout(long timeout)
{
	schedule();
	return timeout;
}

void fx_set_current_ti(void *ti)
{
	host_current_thread_info = (struct thread_info *)ti;
}

void *fx_ti_of(struct task_struct *p)
{
	return task_thread_info(p);
}

static void fx_task_init(struct task_struct *t, union thread_union *stack, const char *name, int cpu)
{
	memset(t, 0, sizeof(*t));
	memset(&stack->thread_info, 0, sizeof(stack->thread_info));
	t->stack = stack;
	stack->thread_info.task = t;
	stack->thread_info.cpu = (u32)cpu;
	*end_of_stack(t) = STACK_END_MAGIC;
	t->static_prio = t->normal_prio = t->prio = DEFAULT_PRIO;
	t->usage.counter = 1;
	/* The group record the runtime accounting looks at: the boot task's, with no CPU timer running. */
	t->signal = &init_signals;
	raw_spin_lock_init(&t->pi_lock);
	cpumask_copy(&t->cpus_allowed, cpumask_of((unsigned int)cpu));
	t->nr_cpus_allowed = 1;
	strscpy(t->comm, name, sizeof(t->comm));
	t->sched_class = &fair_sched_class;
	set_load_weight(t);
	INIT_LIST_HEAD(&t->se.group_node);
	__set_task_cpu(t, (unsigned int)cpu);
}

/* Fresh scheduler state on the calling thread with cpus CPUs online. */
void fx_boot(int cpus)
{
	fx_set_current_ti(&init_thread_union.thread_info);
	memset(&init_thread_union.thread_info, 0, sizeof(init_thread_union.thread_info));
	init_thread_union.thread_info.task = &init_task;
	init_task.stack = &init_thread_union;
	*end_of_stack(&init_task) = STACK_END_MAGIC;
	init_task.state = ST_RUN;
	init_task.static_prio = init_task.normal_prio = init_task.prio = DEFAULT_PRIO;
	init_task.policy = POLICY_NORMAL;
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
		bool on = (int)cpu < cpus;
		set_cpu_possible(cpu, true);
		set_cpu_present(cpu, on);
		set_cpu_online(cpu, on);
		set_cpu_active(cpu, on);
		fx_resched_ipis[cpu] = 0;
	}
	fx_percpu_setup();
	fx_released = 0;
	fx_clock = 1000000;
	sysctl_sched_features = SCHED_FEAT_DEFAULTS;
	sched_init();
	sched_clock_init();
}

/* A task of the fair class, on cpu, asleep in state (not queued). */
struct task_struct *fx_sleeper(struct task_struct *t, union thread_union *stack, const char *name,
			       int cpu, long state)
{
	fx_task_init(t, stack, name, cpu);
	t->state = state;
	return t;
}

/* An idle task for another CPU, to act as current of a second host thread. */
void fx_make_idle(struct task_struct *t, union thread_union *stack, int cpu)
{
	fx_task_init(t, stack, "idle", cpu);
	init_idle(t, cpu);
}

/* A kernel thread running fn(arg) once scheduled (copy_thread is the test's). */
struct task_struct *fx_kthread(struct task_struct *t, union thread_union *stack, const char *name,
			       void (*fn)(void *), void *arg, int nice)
{
	fx_task_init(t, stack, name, 0);
	t->flags = PF_KTHREAD;
	t->static_prio = t->normal_prio = t->prio = NICE_TO_PRIO(nice);
	set_load_weight(t);
	copy_thread(0, (unsigned long)fn, (unsigned long)arg, t);
	if (sched_fork(0, t))
		return NULL;
	wake_up_new_task(t);
	return t;
}

/* Takes a woken task off its queue again (the test plays its sleep). */
void fx_unqueue(struct task_struct *p, long state)
{
	struct rq_flags rf;
	struct rq *rq = task_rq_lock(p, &rf);

	update_rq_clock(rq);
	if (p->on_rq) {
		deactivate_task(rq, p, QF_WAKE | QF_CLOCK_DONE);
		p->on_rq = 0;
	}
	p->state = state;
	task_rq_unlock(rq, p, &rf);
}

unsigned int fx_nr_running(int cpu) { return cpu_rq(cpu)->nr_running; }
bool fx_wake_list_empty(int cpu) { return llist_empty(&cpu_rq(cpu)->wake_list); }
struct task_struct *fx_rq_curr(int cpu) { return cpu_rq(cpu)->curr; }
struct cfs_rq *fx_cfs(int cpu) { return &cpu_rq(cpu)->cfs; }

void fx_signal(struct task_struct *p, int sig)
{
	if (sig == 9)
		p->pending.signal.sig[0] |= SIGKILL_BIT;
	else if (sig)
		p->pending.signal.sig[0] |= 1UL << (sig - 1);
	if (sig)
		set_tsk_thread_flag(p, TIF_SIGPENDING);
	else {
		p->pending.signal.sig[0] = 0;
		clear_tsk_thread_flag(p, TIF_SIGPENDING);
	}
}

void fx_set_feature(int nr, bool on)
{
	if (on)
		sysctl_sched_features |= 1u << nr;
	else
		sysctl_sched_features &= ~(1u << nr);
}

/* A bare fair queue on a bare run queue for the arithmetic tests. */
struct fx_fair {
	struct rq rq;
	struct sched_entity se[3];
};

struct fx_fair *fx_fair_new(void)
{
	static struct fx_fair f;

	memset(&f, 0, sizeof(f));
	init_cfs_rq(&f.rq.cfs);
	f.rq.cfs.rq = &f.rq;
	f.rq.clock_update_flags = RQCF_UPDATED;
	INIT_LIST_HEAD(&f.rq.cfs_tasks);
	for (int i = 0; i < 3; i++) {
		f.se[i].load.weight = NICE_0_LOAD;
		f.se[i].cfs_rq = &f.rq.cfs;
		f.se[i].my_q = (struct cfs_rq *)&f; /* not a task: keeps cfs_tasks out */
	}
	return &f;
}

struct cfs_rq *fx_fair_cfs(struct fx_fair *f) { return &f->rq.cfs; }
struct sched_entity *fx_fair_se(struct fx_fair *f, int i) { return &f->se[i]; }
void fx_fair_clock(struct fx_fair *f, unsigned long long t) { f->rq.clock_task = f->rq.clock = t; }
void fx_se_set(struct sched_entity *se, unsigned long weight, unsigned long long vruntime)
{
	se->load.weight = weight;
	se->load.inv_weight = 0;
	se->vruntime = vruntime;
}
unsigned long long fx_se_vruntime(struct sched_entity *se) { return se->vruntime; }
void fx_se_start(struct sched_entity *se, unsigned long long t) { se->exec_start = t; }
void fx_cfs_set_curr(struct cfs_rq *cfs, struct sched_entity *se)
{
	cfs->curr = se;
	se->on_rq = 1;
	cfs->nr_running++;
	cfs->load.weight += se->load.weight;
	cfs->load.inv_weight = 0;
}
void fx_cfs_set_min(struct cfs_rq *cfs, unsigned long long v) { cfs->min_vruntime = v; }
unsigned long long fx_cfs_min(struct cfs_rq *cfs) { return cfs->min_vruntime; }
void fx_cfs_set_queued(struct cfs_rq *cfs, unsigned int nr, unsigned long weight)
{
	cfs->nr_running = nr;
	cfs->load.weight = weight;
	cfs->load.inv_weight = 0;
}

/* A preemption notifier counting its calls. */
static int fx_notifier_ins, fx_notifier_outs;
static void fx_sched_in(struct preempt_notifier *pn, int cpu) { fx_notifier_ins++; }
static void fx_sched_out(struct preempt_notifier *pn, struct task_struct *next) { fx_notifier_outs++; }
static struct preempt_ops fx_preempt_ops = { fx_sched_in, fx_sched_out };
static struct preempt_notifier fx_notifier;
void fx_notifier_register(void)
{
	fx_notifier_ins = fx_notifier_outs = 0;
	fx_notifier.ops = &fx_preempt_ops;
	preempt_notifier_register(&fx_notifier);
}
void fx_notifier_unregister(void) { preempt_notifier_unregister(&fx_notifier); }
int fx_notifier_in(void) { return fx_notifier_ins; }
int fx_notifier_out(void) { return fx_notifier_outs; }

/* Slot-numbered objects for the tests, which see only plain types. */
#define FX_SLOTS 8
static struct task_struct fx_tasks[FX_SLOTS];
static union thread_union fx_stacks[FX_SLOTS] __aligned(THREAD_SIZE);
static struct completion fx_completions[4];
static struct semaphore fx_sems[4];
static wait_queue_head_t fx_wqs[2];
static struct swait_queue_head fx_swqs[2];
static struct wait_queue_entry fx_entries[256];

struct task_struct *fx_task(int slot) { return &fx_tasks[slot]; }
void fx_make_sleeper(int slot, int cpu, long state)
{
	fx_sleeper(&fx_tasks[slot], &fx_stacks[slot], "sleeper", cpu, state);
}
void fx_make_idle_slot(int slot, int cpu) { fx_make_idle(&fx_tasks[slot], &fx_stacks[slot], cpu); }
/* Makes the calling host thread run slot's task (as that task's CPU). */
void fx_become(int slot) { fx_set_current_ti(&fx_stacks[slot].thread_info); }
void fx_become_boot(void) { fx_set_current_ti(&init_thread_union.thread_info); }
bool fx_new_kthread(int slot, const char *name, void (*fn)(void *), void *arg, int nice)
{
	return fx_kthread(&fx_tasks[slot], &fx_stacks[slot], name, fn, arg, nice) != NULL;
}
/* A stopper of CPU 0 that runs fn(arg) once scheduled. */
bool fx_new_stopper(int slot, void (*fn)(void *), void *arg)
{
	struct task_struct *t = &fx_tasks[slot];

	fx_task_init(t, &fx_stacks[slot], "stopper", 0);
	t->flags = PF_KTHREAD;
	copy_thread(0, (unsigned long)fn, (unsigned long)arg, t);
	if (sched_fork(0, t))
		return false;
	sched_set_stop_task(0, t);
	wake_up_new_task(t);
	return true;
}
struct wait_queue_entry *fx_raw_entry(int i) { return &fx_entries[i]; }
/* wait_var_event on var until *cond is non-zero. */
void fx_wait_var(void *var, volatile int *cond)
{
	wait_var_event(var, *cond);
}
/* One simple-wait sleep until woken. */
void fx_swait(struct swait_queue_head *q)
{
	DECLARE_SWAITQUEUE(wait);

	prepare_to_swait_exclusive(q, &wait, ST_DEEP);
	schedule();
	finish_swait(q, &wait);
}
/* bit_wait as called after a wake-up: the sleep itself is skipped. */
int fx_bit_wait_after_wakeup(int mode)
{
	struct wait_bit_key key = { NULL, 0, 0 };

	__set_current_state(ST_RUN);
	return bit_wait(&key, mode);
}
/* wait_woken on an entry already marked woken: returns at once. */
long fx_wait_woken_marked(long timeout, unsigned int *flags_after)
{
	struct wait_queue_entry *e = &fx_entries[0];

	init_waitqueue_func_entry(e, woken_wake_function);
	e->private_ = current;
	e->flags = WQE_WOKEN;
	long left = wait_woken(e, ST_SLEEP, timeout);
	*flags_after = e->flags;
	return left;
}
long fx_state(int slot) { return fx_tasks[slot].state; }
bool fx_need_resched(int slot) { return test_tsk_need_resched(slot < 0 ? cpu_rq(0)->idle : &fx_tasks[slot]); }

void fx_set_state(int slot, long state) { fx_tasks[slot].state = state; }
int fx_on_rq(int slot) { return fx_tasks[slot].on_rq; }
int fx_usage(int slot) { return fx_tasks[slot].usage.counter; }
void fx_unqueue_slot(int slot, long state) { fx_unqueue(&fx_tasks[slot], state); }
int fx_wake(int slot, unsigned int mask) { return try_to_wake_up(&fx_tasks[slot], mask, 0); }

/*
 * A sleeper on cpu whose mask allows only that CPU, a user process (with
 * an address space) or a kernel thread: woken while cpu is down, it must
 * fall back to another CPU.
 */
void fx_make_stranded(int slot, int cpu, bool user)
{
	static char fake_mm;

	fx_sleeper(&fx_tasks[slot], &fx_stacks[slot], user ? "user" : "kthread", cpu, ST_SLEEP);
	fx_tasks[slot].pid = 100 + slot;
	if (user)
		fx_tasks[slot].mm = (struct mm_struct *)&fake_mm;
	else
		fx_tasks[slot].flags = PF_KTHREAD;
}
int fx_nr_cpus_allowed(int slot) { return fx_tasks[slot].nr_cpus_allowed; }
int fx_task_cpu(int slot) { return (int)task_cpu(&fx_tasks[slot]); }
/* A fresh budget of the shared message rate limit. */
void fx_printk_ratelimit_reset(void)
{
	printk_ratelimit_state.begin = 0;
	printk_ratelimit_state.printed = 0;
	printk_ratelimit_state.missed = 0;
}
void fx_signal_slot(int slot, int sig) { fx_signal(slot < 0 ? current : &fx_tasks[slot], sig); }
int fx_ipis(int cpu) { return __atomic_load_n(&fx_resched_ipis[cpu], __ATOMIC_SEQ_CST); }
int fx_current_slot(void)
{
	for (int i = 0; i < FX_SLOTS; i++)
		if (current == &fx_tasks[i])
			return i;
	return -1;
}
bool fx_current_is_idle(void) { return current == cpu_rq(0)->idle; }
const char *fx_current_comm(void) { return current->comm; }
int fx_preempt_count(void) { return preempt_count(); }
void fx_set_preempt_count(int pc) { preempt_count_set(pc); }
unsigned long fx_cpsr(void) { return arch_local_save_flags(); }

/* The boot (idle) task runs queued tasks until none is runnable. */
int fx_run_until_idle(void)
{
	int rounds = 0;

	while (cpu_rq(0)->nr_running && rounds < 100000) {
		set_tsk_need_resched(current);
		schedule();
		rounds++;
	}
	return (int)cpu_rq(0)->nr_running;
}

void fx_exit(void) { do_task_dead(); }
void fx_yield(void)
{
	set_tsk_need_resched(current);
	schedule();
}

/* Wake queue of two slots (the second added twice). */
void fx_wake_q_twice(int a, int b)
{
	DEFINE_WAKE_Q(wq);

	wake_q_add(&wq, &fx_tasks[a]);
	wake_q_add(&wq, &fx_tasks[b]);
	wake_q_add(&wq, &fx_tasks[b]);
	wake_up_q(&wq);
}

struct completion *fx_completion(int i)
{
	init_completion(&fx_completions[i]);
	return &fx_completions[i];
}
unsigned int fx_done(struct completion *x) { return x->done; }
bool fx_completion_waiters(struct completion *x) { return waitqueue_active(&x->wait); }

struct semaphore *fx_sem(int i, int count)
{
	sema_init(&fx_sems[i], count);
	return &fx_sems[i];
}
unsigned int fx_sem_count(struct semaphore *s) { return s->count; }
bool fx_sem_waiters(struct semaphore *s) { return !list_empty(&s->wait_list); }

wait_queue_head_t *fx_wq(int i)
{
	init_waitqueue_head(&fx_wqs[i]);
	return &fx_wqs[i];
}
bool fx_wq_active(wait_queue_head_t *wq) { return waitqueue_active(wq); }
struct swait_queue_head *fx_swq(int i)
{
	init_swait_queue_head(&fx_swqs[i]);
	return &fx_swqs[i];
}

/* Entry i with a test wake function, queued (exclusive or not) on wq. */
struct wait_queue_entry *fx_entry(int i, wait_queue_head_t *wq, bool exclusive,
				  int (*func)(struct wait_queue_entry *, unsigned, int, void *))
{
	struct wait_queue_entry *e = &fx_entries[i];

	init_waitqueue_func_entry(e, func);
	if (exclusive)
		add_wait_queue_exclusive(wq, e);
	else
		add_wait_queue(wq, e);
	return e;
}
int fx_entry_index(struct wait_queue_entry *e) { return (int)(e - fx_entries); }
unsigned int fx_entry_flags(struct wait_queue_entry *e) { return e->flags; }
void fx_entry_remove(wait_queue_head_t *wq, struct wait_queue_entry *e) { remove_wait_queue(wq, e); }
bool fx_entry_queued(struct wait_queue_entry *e) { return !list_empty(&e->entry); }

/* One batch of the bookmarked walk; reports whether a bookmark was left. */
bool fx_wake_batch(wait_queue_head_t *wq, struct wait_queue_entry *bookmark)
{
	unsigned long flags;

	spin_lock_irqsave(&wq->lock, flags);
	__wake_up_locked_key_bookmark(wq, ST_NORMAL, NULL, bookmark);
	spin_unlock_irqrestore(&wq->lock, flags);
	return bookmark->flags & WQE_BOOKMARK;
}
struct wait_queue_entry *fx_bookmark(void)
{
	static struct wait_queue_entry b;

	b.flags = 0;
	b.private_ = NULL;
	b.func = NULL;
	INIT_LIST_HEAD(&b.entry);
	return &b;
}

/* Wait entries of the wait-bit and var tables. */
void fx_wait_bit_entry_init(struct wait_bit_queue_entry *e, void *word, int bit)
{
	e->key.flags = word;
	e->key.bit_nr = bit;
	e->key.timeout = 0;
	init_waitqueue_func_entry(&e->wq_entry, wake_bit_function);
	e->wq_entry.private_ = current;
}

} /* extern "C" */
