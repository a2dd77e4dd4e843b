// SPDX-License-Identifier: GPL-2.0
/*
 * Softirqs and tasklets, and entering and leaving hard-interrupt context.
 * Softirqs run on the way out of an interrupt, when bottom halves are
 * enabled again, or in the per-CPU thread when there is too much work.
 */
#include <norva/export.h>
#include <norva/hardirq.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/kernel_stat.h>
#include <norva/rcupdate.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/smpboot.h>
#include <norva/bug.h>
#include <asm/barrier.h>
#include <asm/irqflags.h>
#include <asm/thread_info.h>
#include "irq/trace.h"

const char *const softirq_to_name[NR_SOFTIRQS] = {
	"HI", "TIMER", "NET_TX", "NET_RX", "BLOCK", "IRQ_POLL", "TASKLET", "SCHED", "HRTIMER", "RCU",
};

DEFINE_PER_CPU(irq_cpustat_t, irq_stat);
DEFINE_PER_CPU(struct kernel_stat, kstat);
static struct softirq_action softirq_vec[NR_SOFTIRQS];

struct tasklet_head {
	struct tasklet_struct *head;
	struct tasklet_struct **tail;
};
static DEFINE_PER_CPU(struct tasklet_head, tasklet_vec);
static DEFINE_PER_CPU(struct tasklet_head, tasklet_hi_vec);

/* Each CPU's softirq thread; installed by the thread start-up. */
DEFINE_PER_CPU(struct task_struct *, ksoftirqd);

/* The memory-allocation-emergency task flag a softirq may set for itself. */
#ifndef PF_MEMALLOC
#define PF_MEMALLOC 0x00000800
#endif

/* How long and how often one entry may loop before leaving work to the thread. */
#define MAX_SOFTIRQ_TIME_JIFFIES 1
#define MAX_SOFTIRQ_RESTART 10

/* softirqs always served at once, even when the thread is due to run */
#define SOFTIRQ_NOW_MASK ((1U << HI_SOFTIRQ) | (1U << TASKLET_SOFTIRQ))

static inline unsigned int &pending_word(void) { return this_cpu_ptr(&irq_stat)->__softirq_pending; }
static inline unsigned int local_softirq_pending(void) { return pending_word(); }

static inline void count_add(unsigned long v) { current_thread_info()->preempt_count += (int)v; barrier(); }
static inline void count_sub(unsigned long v) { barrier(); current_thread_info()->preempt_count -= (int)v; }

void wakeup_softirqd(void)
{
	struct task_struct *tsk = __this_cpu_read(ksoftirqd);

	if (tsk && tsk->state != TASK_RUNNING)
		wake_up_process(tsk);
}

static bool ksoftirqd_running(unsigned int pending)
{
	struct task_struct *tsk = __this_cpu_read(ksoftirqd);

	if (pending & SOFTIRQ_NOW_MASK)
		return false;
	return tsk && tsk->state == TASK_RUNNING;
}

void open_softirq(int nr, void (*action)(struct softirq_action *))
{
	softirq_vec[nr].action = action;
}

void __raise_softirq_irqoff(unsigned int nr)
{
	trace_softirq_raise(nr);
	pending_word() |= 1U << nr;
}

void raise_softirq_irqoff(unsigned int nr)
{
	__raise_softirq_irqoff(nr);
	if (!in_interrupt())
		wakeup_softirqd();
}

void raise_softirq(unsigned int nr)
{
	unsigned long flags = arch_local_irq_save();

	raise_softirq_irqoff(nr);
	arch_local_irq_restore(flags);
}

void __do_softirq(void)
{
	unsigned long end = jiffies + MAX_SOFTIRQ_TIME_JIFFIES;
	unsigned int old_flags = current->flags;
	int max_restart = MAX_SOFTIRQ_RESTART;
	unsigned int pending;

	current->flags &= ~PF_MEMALLOC;
	pending = local_softirq_pending();
	count_add(SOFTIRQ_OFFSET);

restart:
	pending_word() = 0;
	arch_local_irq_enable();

	for (unsigned int nr = 0; pending; nr++, pending >>= 1) {
		if (!(pending & 1))
			continue;
		struct softirq_action *h = &softirq_vec[nr];
		int prev_count = current_thread_info()->preempt_count;

		kstat_this_cpu->softirqs[nr]++;
		trace_softirq_entry(nr);
		if (h->action)
			h->action(h);
		trace_softirq_exit(nr);
		if (unlikely(prev_count != current_thread_info()->preempt_count)) {
			pr_err("softirq: huh, entered softirq %u %s %p with preempt_count %08x, exited with %08x?\n",
			       nr, softirq_to_name[nr], h->action, prev_count,
			       current_thread_info()->preempt_count);
			current_thread_info()->preempt_count = prev_count;
		}
	}
	rcu_bh_qs();

	arch_local_irq_disable();
	pending = local_softirq_pending();
	if (pending) {
		if (time_before(jiffies, end) && !need_resched() && --max_restart)
			goto restart;
		wakeup_softirqd();
	}

	count_sub(SOFTIRQ_OFFSET);
	WARN_ON_ONCE(in_interrupt());
	current->flags = (current->flags & ~PF_MEMALLOC) | (old_flags & PF_MEMALLOC);
}

void do_softirq(void)
{
	unsigned long flags;
	unsigned int pending;

	if (in_interrupt())
		return;
	flags = arch_local_irq_save();
	pending = local_softirq_pending();
	if (pending && !ksoftirqd_running(pending))
		__do_softirq();
	arch_local_irq_restore(flags);
}

void local_bh_disable(void) { count_add(SOFTIRQ_DISABLE_OFFSET); }

void _local_bh_enable(void)
{
	WARN_ON_ONCE(in_irq());
	count_sub(SOFTIRQ_DISABLE_OFFSET);
}
EXPORT_SYMBOL(_local_bh_enable);

void __local_bh_enable_ip(unsigned long ip, unsigned int cnt)
{
	WARN_ON_ONCE(in_irq());
	count_sub(cnt - 1);
	if (unlikely(!in_interrupt() && local_softirq_pending()))
		do_softirq();
	count_sub(1);
}
EXPORT_SYMBOL(__local_bh_enable_ip);

void local_bh_enable(void) { __local_bh_enable_ip(0, SOFTIRQ_DISABLE_OFFSET); }

/* Stand-ins until the tickless tick's interrupt hooks are built: the idle CPU's tick catches up. */
__weak void tick_irq_enter(void) {}
__weak void tick_nohz_irq_exit(void) {}

void irq_enter(void)
{
	rcu_irq_enter();
	if (is_idle_task(current) && !in_interrupt()) {
		local_bh_disable();
		tick_irq_enter();
		_local_bh_enable();
	}
	count_add(HARDIRQ_OFFSET);
}

void irq_exit(void)
{
	count_sub(HARDIRQ_OFFSET);
	if (!in_interrupt()) {
		unsigned int pending = local_softirq_pending();
		if (pending && !ksoftirqd_running(pending)) {
			if (!force_irqthreads)
				__do_softirq();
			else
				wakeup_softirqd();
		}
	}
	if (is_idle_task(current) && !need_resched() && !in_irq())
		tick_nohz_irq_exit();
	rcu_irq_exit();
}

/* Tasklets. */

void tasklet_init(struct tasklet_struct *t, void (*func)(unsigned long), unsigned long data)
{
	t->next = nullptr;
	t->state = 0;
	t->count.counter = 0;
	t->func = func;
	t->data = data;
}
EXPORT_SYMBOL(tasklet_init);

static void __tasklet_schedule_common(struct tasklet_struct *t, struct tasklet_head __percpu *headp,
				      unsigned int softirq_nr)
{
	unsigned long flags = arch_local_irq_save();
	struct tasklet_head *head = this_cpu_ptr(headp);

	t->next = nullptr;
	*head->tail = t;
	head->tail = &t->next;
	raise_softirq_irqoff(softirq_nr);
	arch_local_irq_restore(flags);
}

void __tasklet_schedule(struct tasklet_struct *t) { __tasklet_schedule_common(t, &tasklet_vec, TASKLET_SOFTIRQ); }
EXPORT_SYMBOL(__tasklet_schedule);

void __tasklet_hi_schedule(struct tasklet_struct *t)
{
	__tasklet_schedule_common(t, &tasklet_hi_vec, HI_SOFTIRQ);
}
EXPORT_SYMBOL(__tasklet_hi_schedule);

static bool test_and_set(unsigned long *word, unsigned int bit)
{
	return __atomic_fetch_or(word, 1UL << bit, __ATOMIC_SEQ_CST) & (1UL << bit);
}

static void clear(unsigned long *word, unsigned int bit)
{
	__atomic_fetch_and(word, ~(1UL << bit), __ATOMIC_SEQ_CST);
}

static void tasklet_action_common(struct tasklet_head __percpu *headp, unsigned int softirq_nr)
{
	struct tasklet_head *tl_head = this_cpu_ptr(headp);
	struct tasklet_struct *list;

	arch_local_irq_disable();
	list = tl_head->head;
	tl_head->head = nullptr;
	tl_head->tail = &tl_head->head;
	arch_local_irq_enable();

	while (list) {
		struct tasklet_struct *t = list;

		list = list->next;
		if (!test_and_set(&t->state, TASKLET_STATE_RUN)) {
			if (!__atomic_load_n(&t->count.counter, __ATOMIC_SEQ_CST)) {
				if (!(__atomic_fetch_and(&t->state, ~(1UL << TASKLET_STATE_SCHED), __ATOMIC_SEQ_CST) &
				      (1UL << TASKLET_STATE_SCHED)))
					BUG();
				t->func(t->data);
				smp_mb();
				clear(&t->state, TASKLET_STATE_RUN);
				continue;
			}
			clear(&t->state, TASKLET_STATE_RUN);
		}
		/* Running elsewhere or disabled: back on the list for a later run. */
		arch_local_irq_disable();
		t->next = nullptr;
		*tl_head->tail = t;
		tl_head->tail = &t->next;
		__raise_softirq_irqoff(softirq_nr);
		arch_local_irq_enable();
	}
}

static void tasklet_action(struct softirq_action *a) { tasklet_action_common(&tasklet_vec, TASKLET_SOFTIRQ); }
static void tasklet_hi_action(struct softirq_action *a) { tasklet_action_common(&tasklet_hi_vec, HI_SOFTIRQ); }

void tasklet_kill(struct tasklet_struct *t)
{
	if (in_interrupt())
		pr_notice("softirq: Attempt to kill tasklet from interrupt\n");
	while (test_and_set(&t->state, TASKLET_STATE_SCHED)) {
		do {
			schedule();
		} while (__atomic_load_n(&t->state, __ATOMIC_SEQ_CST) & (1UL << TASKLET_STATE_SCHED));
	}
	while (__atomic_load_n(&t->state, __ATOMIC_SEQ_CST) & (1UL << TASKLET_STATE_RUN))
		barrier();
	clear(&t->state, TASKLET_STATE_SCHED);
}
EXPORT_SYMBOL(tasklet_kill);

void tasklet_kill_immediate(struct tasklet_struct *t, unsigned int cpu)
{
	struct tasklet_struct **i;

	BUG_ON(cpu_online(cpu));
	BUG_ON(__atomic_load_n(&t->state, __ATOMIC_SEQ_CST) & (1UL << TASKLET_STATE_RUN));
	if (!(t->state & (1UL << TASKLET_STATE_SCHED)))
		return;
	for (i = &per_cpu(tasklet_vec, cpu).head; *i; i = &(*i)->next) {
		if (*i == t) {
			*i = t->next;
			if (*i == nullptr)
				per_cpu(tasklet_vec, cpu).tail = i;
			return;
		}
	}
	BUG();
}

/* Appends a dead CPU's list to this CPU's. */
static void takeover_list(struct tasklet_head *dead, struct tasklet_head *here)
{
	if (&dead->head != dead->tail) {
		*here->tail = dead->head;
		here->tail = dead->tail;
		dead->head = nullptr;
		dead->tail = &dead->head;
	}
}

/* Moves a dead CPU's tasklets to this CPU ("softirq:dead"). */
int takeover_tasklets(unsigned int cpu)
{
	arch_local_irq_disable();
	takeover_list(&per_cpu(tasklet_vec, cpu), this_cpu_ptr(&tasklet_vec));
	raise_softirq_irqoff(TASKLET_SOFTIRQ);
	takeover_list(&per_cpu(tasklet_hi_vec, cpu), this_cpu_ptr(&tasklet_hi_vec));
	raise_softirq_irqoff(HI_SOFTIRQ);
	arch_local_irq_enable();
	return 0;
}

static int ksoftirqd_should_run(unsigned int cpu)
{
	return local_softirq_pending();
}

/* One run of the softirq thread's body on its CPU. */
void run_ksoftirqd(unsigned int cpu)
{
	arch_local_irq_disable();
	if (local_softirq_pending()) {
		__do_softirq();
		arch_local_irq_enable();
		_cond_resched();
		return;
	}
	arch_local_irq_enable();
}

static struct smp_hotplug_thread softirq_threads = {
	.store = &ksoftirqd,
	.list = {},
	.thread_should_run = ksoftirqd_should_run,
	.thread_fn = run_ksoftirqd,
	.create = nullptr,
	.setup = nullptr,
	.cleanup = nullptr,
	.park = nullptr,
	.unpark = nullptr,
	.selfparking = false,
	.thread_comm = "ksoftirqd/%u",
};

/*
 * Each online CPU's softirq thread. The dead-CPU step that moves tasklets
 * (takeover_tasklets) waits for the CPU hot-plug states.
 */
static __init int spawn_ksoftirqd(void)
{
	BUG_ON(smpboot_register_percpu_thread(&softirq_threads));
	return 0;
}
early_initcall(spawn_ksoftirqd);

void __init softirq_init(void)
{
	int cpu;

	for_each_possible_cpu(cpu) {
		per_cpu(tasklet_vec, cpu).tail = &per_cpu(tasklet_vec, cpu).head;
		per_cpu(tasklet_hi_vec, cpu).tail = &per_cpu(tasklet_hi_vec, cpu).head;
	}
	open_softirq(TASKLET_SOFTIRQ, tasklet_action);
	open_softirq(HI_SOFTIRQ, tasklet_hi_action);
}
