// SPDX-License-Identifier: GPL-2.0
/*
 * The scheduler core: run queues and their locking and clock, enqueue and
 * dequeue through the classes, reschedule requests, the schedule loop and
 * the context switch, task wake-up and wake queues, fork and exit hand-off,
 * and start-up. The kernel is not preemptible: a task leaves its CPU only
 * from schedule(), _cond_resched() or the return to user mode.
 */
#include "sched.h"
#include "pelt.h"
#include <norva/atomic.h>
#include <norva/export.h>
#include <norva/hardirq.h>
#include <norva/init.h>
#include <norva/nmi.h>
#include <norva/printk.h>
#include <norva/rculist.h>
#include <norva/rcupdate.h>
#include <norva/jiffies.h>
#include <norva/sched/isolation.h>
#include <norva/sched/loadavg.h>
#include <norva/sched/mm.h>
#include <norva/sched/rt.h>
#include <norva/sched/signal.h>
#include <norva/rseq.h>
#include <norva/sched/wake_q.h>
#include <norva/signal.h>
#include <norva/uaccess.h>
#include <norva/smpboot.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/workqueue.h>
#include <asm/cmpxchg.h>
#include <asm/mmu_context.h>
#include <asm/smp.h>
#include <norva/stop_machine.h>

#define __sched __attribute__((section(".sched.text"))) noinline

extern "C" {

DEFINE_PER_CPU_SHARED_ALIGNED(struct rq, runqueues);
unsigned int sysctl_sched_features = SCHED_FEAT_DEFAULTS;

#define SCHED_FEAT(name, enabled) #name,
const char *const sched_feat_names[__SCHED_FEAT_NR] = {
#include "features.h"
};
#undef SCHED_FEAT

#define SCHED_FEAT(name, enabled) { ATOMIC_INIT((enabled) ? 1 : 0) },
struct static_key sched_feat_keys[__SCHED_FEAT_NR] = {
#include "features.h"
};
#undef SCHED_FEAT

/*
 * The debug file's switch. (The caller holds the CPU-hotplug read lock;
 * no branch site is patched yet, so the key's count is all there is.)
 */
void sched_feat_enable(int i)
{
	sysctl_sched_features |= 1u << i;
	static_key_enable(&sched_feat_keys[i]);
}

void sched_feat_disable(int i)
{
	sysctl_sched_features &= ~(1u << i);
	static_key_disable(&sched_feat_keys[i]);
}

int scheduler_running;
DEFINE_STATIC_KEY_FALSE(sched_schedstats);
static bool __sched_schedstats;
bool sched_smp_initialized;
unsigned int sysctl_sched_migration_cost = 500000;
static bool sched_clock_running;

struct task_struct *get_current(void)
{
	return current_thread_info()->task;
}

/*
 * Run-queue locking. The lock functions return the queue they locked, which
 * the analysis cannot name: callers state it with rq_lock_held.
 */

struct rq *__task_rq_lock(struct task_struct *p, struct rq_flags *rf) __no_thread_safety_analysis
{
	for (;;) {
		struct rq *rq = task_rq(p);

		raw_spin_lock(&rq->lock);
		if (rq == task_rq(p) && !task_on_rq_migrating(p)) {
			rq_pin_lock(rq, rf);
			return rq;
		}
		raw_spin_unlock(&rq->lock);
		while (task_on_rq_migrating(p))
			smp_mb();
	}
}

struct rq *task_rq_lock(struct task_struct *p, struct rq_flags *rf) __no_thread_safety_analysis
{
	for (;;) {
		raw_spin_lock_irqsave(&p->pi_lock, rf->flags);
		struct rq *rq = task_rq(p);
		raw_spin_lock(&rq->lock);
		if (rq == task_rq(p) && !task_on_rq_migrating(p)) {
			rq_pin_lock(rq, rf);
			return rq;
		}
		raw_spin_unlock(&rq->lock);
		raw_spin_unlock_irqrestore(&p->pi_lock, rf->flags);
		while (task_on_rq_migrating(p))
			smp_mb();
	}
}

void __task_rq_unlock(struct rq *rq, struct rq_flags *rf)
{
	rq_unpin_lock(rq, rf);
	raw_spin_unlock(&rq->lock);
}

void task_rq_unlock(struct rq *rq, struct task_struct *p, struct rq_flags *rf)
{
	rq_unpin_lock(rq, rf);
	raw_spin_unlock(&rq->lock);
	raw_spin_unlock_irqrestore(&p->pi_lock, rf->flags);
}

/* Clock. */

u64 sched_clock_cpu(int cpu)
{
	if (!READ_ONCE(sched_clock_running))
		return 0;
	return sched_clock();
}

void sched_clock_init(void)
{
	WRITE_ONCE(sched_clock_running, true);
}

u64 running_clock(void)
{
	return sched_clock();
}

void assert_clock_updated(struct rq *rq)
{
	WARN_ONCE(rq->clock_update_flags < RQCF_ACT_SKIP, "rq->clock_update_flags < RQCF_ACT_SKIP");
}

void update_rq_clock(struct rq *rq)
{
	if (rq->clock_update_flags & RQCF_ACT_SKIP)
		return;
	if (sched_feat(WARN_DOUBLE_CLOCK))
		WARN_ONCE(rq->clock_update_flags & RQCF_UPDATED, "rq->clock_update_flags & RQCF_UPDATED");
	rq->clock_update_flags |= RQCF_UPDATED;
	s64 delta = (s64)(sched_clock_cpu(rq->cpu) - rq->clock);
	if (delta < 0)
		return;
	rq->clock += (u64)delta;
	rq->clock_task += (u64)delta;
}

/* Counting, enqueue and dequeue. */

void add_nr_running(struct rq *rq, unsigned int count)
{
	rq->nr_running += count;
}

void sub_nr_running(struct rq *rq, unsigned int count)
{
	rq->nr_running -= count;
}

void activate_task(struct rq *rq, struct task_struct *p, int flags)
{
	if (task_contributes_to_load(p))
		rq->nr_uninterruptible--;
	if (!(flags & QF_CLOCK_DONE))
		update_rq_clock(rq);
	if (!(flags & QF_KEEP) && !p->sched_info.last_queued)
		p->sched_info.last_queued = rq_clock(rq);
	p->sched_class->enqueue_task(rq, p, flags);
}

void deactivate_task(struct rq *rq, struct task_struct *p, int flags)
{
	if (task_contributes_to_load(p))
		rq->nr_uninterruptible++;
	if (!(flags & QF_CLOCK_DONE))
		update_rq_clock(rq);
	if (!(flags & QF_KEEP)) {
		unsigned long long now = rq_clock(rq);
		unsigned long long delta = p->sched_info.last_queued ? now - p->sched_info.last_queued : 0;

		p->sched_info.last_queued = 0;
		p->sched_info.run_delay += delta;
		rq->rq_sched_info.run_delay += delta;
	}
	p->sched_class->dequeue_task(rq, p, flags);
}

/* Reschedule requests. */

void resched_curr(struct rq *rq)
{
	struct task_struct *curr = rq->curr;

	if (test_tsk_need_resched(curr))
		return;
	set_tsk_need_resched(curr);
	if (rq->cpu != smp_processor_id())
		smp_send_reschedule(rq->cpu);
}

void resched_cpu(int cpu)
{
	struct rq *rq = cpu_rq(cpu);
	rq_guard<nv::irqsave> g(rq);

	if (cpu_online(cpu) || cpu == smp_processor_id())
		resched_curr(rq);
}

void check_preempt_curr(struct rq *rq, struct task_struct *p, int flags)
{
	const struct sched_class *cls;

	if (p->sched_class == rq->curr->sched_class) {
		rq->curr->sched_class->check_preempt_curr(rq, p, flags);
	} else {
		for_each_class(cls) {
			if (cls == rq->curr->sched_class)
				break;
			if (cls == p->sched_class) {
				resched_curr(rq);
				break;
			}
		}
	}
	if (task_on_rq_queued(rq->curr) && test_tsk_need_resched(rq->curr))
		rq->clock_update_flags |= RQCF_REQ_SKIP;
}

/* CPU of a task. */

void __set_task_cpu(struct task_struct *p, unsigned int cpu)
{
	p->se.cfs_rq = &cpu_rq(cpu)->cfs;
	smp_wmb();
	WRITE_ONCE(task_thread_info(p)->cpu, cpu);
	p->wake_cpu = (int)cpu;
}

void set_task_cpu(struct task_struct *p, unsigned int new_cpu)
{
	if (task_cpu(p) != new_cpu) {
		if (p->sched_class->migrate_task_rq)
			p->sched_class->migrate_task_rq(p, (int)new_cpu);
		p->se.nr_migrations++;
		rseq_migrate(p);
	}
	__set_task_cpu(p, new_cpu);
}

void set_cpus_allowed_common(struct task_struct *p, const struct cpumask *new_mask)
{
	cpumask_copy(&p->cpus_allowed, new_mask);
	p->nr_cpus_allowed = (int)cpumask_weight(new_mask);
}

static bool is_per_cpu_kthread(const struct task_struct *p)
{
	return (p->flags & PF_KTHREAD) && p->nr_cpus_allowed == 1;
}

/* Changes the mask of a task whose queue lock is held, requeueing it around the change. */
void do_set_cpus_allowed(struct task_struct *p, const struct cpumask *new_mask)
{
	struct rq *rq = task_rq(p);
	bool queued = task_on_rq_queued(p);
	bool running = rq->curr == p;

	if (queued)
		p->sched_class->dequeue_task(rq, p, QF_KEEP | QF_CLOCK_DONE);
	if (running)
		p->sched_class->put_prev_task(rq, p);
	p->sched_class->set_cpus_allowed(p, new_mask);
	if (queued)
		p->sched_class->enqueue_task(rq, p, QF_KEEP | QF_CLOCK_DONE);
	if (running)
		p->sched_class->set_curr_task(rq);
}

/*
 * Sets the CPUs p may run on: -EINVAL when none of them is usable (or the
 * affinity is fixed and check is asked). A queued task outside its new
 * mask moves at once; a running one is moved by its CPU's stopper before
 * this returns; a sleeping one wakes on an allowed CPU.
 */
int __set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask, bool check)
	__no_thread_safety_analysis /* the queue held changes with a move */
{
	const struct cpumask *cpu_valid_mask = cpu_active_mask;
	struct rq_flags rf;
	struct rq *rq = task_rq_lock(p, &rf);
	unsigned int dest_cpu;
	int ret = 0;

	update_rq_clock(rq);
	if (p->flags & PF_KTHREAD)
		cpu_valid_mask = cpu_online_mask;
	if (check && (p->flags & PF_NO_SETAFFINITY)) {
		ret = -EINVAL;
		goto out;
	}
	if (cpumask_equal(&p->cpus_allowed, new_mask))
		goto out;
	dest_cpu = cpumask_next_and(-1, cpu_valid_mask, new_mask);
	if (dest_cpu >= nr_cpu_ids) {
		ret = -EINVAL;
		goto out;
	}
	do_set_cpus_allowed(p, new_mask);
	if (p->flags & PF_KTHREAD)
		WARN_ON(cpumask_intersects(new_mask, cpu_online_mask) &&
			!cpumask_intersects(new_mask, cpu_active_mask) && p->nr_cpus_allowed != 1);
	if (cpumask_test_cpu(task_cpu(p), new_mask))
		goto out;
	if (task_running(rq, p) || p->state == ST_WAKING) {
		struct migration_arg arg = {p, (int)dest_cpu};
		int cpu = cpu_of(rq);

		task_rq_unlock(rq, p, &rf);
		/* A stopper that is off belongs to a dying CPU, whose tasks all move. */
		stop_one_cpu((unsigned int)cpu, migration_cpu_stop, &arg);
		return 0;
	}
	if (task_on_rq_queued(p))
		rq = move_queued_task(rq, &rf, p, (int)dest_cpu);
out:
	task_rq_unlock(rq, p, &rf);
	return ret;
}

int set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask)
{
	return __set_cpus_allowed_ptr(p, new_mask, false);
}
EXPORT_SYMBOL_GPL(set_cpus_allowed_ptr);

/* Whether p may run on cpu now: online for per-CPU threads, else active. */
bool is_cpu_allowed(const struct task_struct *p, int cpu)
{
	if (!cpumask_test_cpu((unsigned int)cpu, &p->cpus_allowed))
		return false;
	if (is_per_cpu_kthread(p))
		return cpu_online((unsigned int)cpu);
	return cpu_active((unsigned int)cpu);
}

/*
 * No allowed CPU is usable: take the first active allowed CPU, else widen
 * the affinity to every possible CPU. A user process is told, within the
 * general rate limit; callers hold pi_lock, so the message is deferred.
 */
int select_fallback_rq(int cpu, struct task_struct *p)
{
	unsigned int dest;
	bool widened = false;

	for_each_cpu(dest, cpu_online_mask)
		if (cpu_active(dest) && cpumask_test_cpu(dest, &p->cpus_allowed))
			return (int)dest;
	for (;;) {
		for_each_cpu(dest, &p->cpus_allowed)
			if (is_cpu_allowed(p, (int)dest))
				goto found;
		/* No CPU sets are built: the fall-back is every possible CPU. */
		BUG_ON(widened);
		do_set_cpus_allowed(p, cpu_possible_mask);
		widened = true;
	}
found:
	if (widened && p->mm && printk_ratelimit())
		printk_deferred("process %d (%s) no longer affine to cpu%d\n", p->pid, p->comm, cpu);
	return (int)dest;
}

static int select_task_rq(struct task_struct *p, int cpu, int sd_flags, int wake_flags)
{
	if (p->nr_cpus_allowed > 1)
		cpu = p->sched_class->select_task_rq(p, cpu, sd_flags, wake_flags);
	else
		cpu = (int)cpumask_first(&p->cpus_allowed);
	if (!is_cpu_allowed(p, cpu))
		cpu = select_fallback_rq(task_cpu(p), p);
	return cpu;
}

/* The schedule loop. */

static void __schedule_bug(struct task_struct *prev)
{
	pr_err("BUG: scheduling while atomic: %s/%d/0x%08x\n", prev->comm, prev->pid, preempt_count());
	add_taint(9, 1);
}

static void schedule_debug(struct task_struct *prev)
{
	if (task_stack_end_corrupted(prev))
		panic("corrupted stack end detected inside scheduler\n");
	if (preempt_count() != 0) {
		__schedule_bug(prev);
		preempt_count_set(0);
	}
	if (schedstat_enabled())
		this_rq()->sched_count++;
}

struct task_struct *pick_next_task(struct rq *rq, struct task_struct *prev, struct rq_flags *rf)
{
	const struct sched_class *cls;
	struct task_struct *p;

	if ((prev->sched_class == &fair_sched_class || prev->sched_class == &idle_sched_class) &&
	    rq->nr_running == rq->cfs.h_nr_running) {
		p = fair_sched_class.pick_next_task(rq, prev, rf);
		if (p == RETRY_PICK)
			goto again;
		if (!p)
			p = idle_sched_class.pick_next_task(rq, prev, rf);
		return p;
	}
again:
	for_each_class(cls) {
		p = cls->pick_next_task(rq, prev, rf);
		if (p) {
			if (p == RETRY_PICK)
				goto again;
			return p;
		}
	}
	BUG(); /* the idle class always has a task */
}

static void sched_info_switch(struct rq *rq, struct task_struct *prev, struct task_struct *next)
	__requires(rq->lock)
{
	unsigned long long now = rq->clock;

	if (prev != rq->idle) {
		rq->rq_cpu_time += now - prev->sched_info.last_arrival;
		if (prev->state == ST_RUN && !prev->sched_info.last_queued)
			prev->sched_info.last_queued = now;
	}
	if (next != rq->idle) {
		unsigned long long delta = next->sched_info.last_queued ?
			now - next->sched_info.last_queued : 0;

		next->sched_info.run_delay += delta;
		rq->rq_sched_info.run_delay += delta;
		next->sched_info.last_arrival = now;
		next->sched_info.last_queued = 0;
		next->sched_info.pcount++;
		rq->rq_sched_info.pcount++;
	}
}

static void __balance_callback(struct rq *rq)
{
	struct callback_head *head, *next;
	rq_guard<nv::irqsave> g(rq);

	head = rq->balance_callback;
	rq->balance_callback = NULL;
	while (head) {
		void (*func)(struct rq *) = (void (*)(struct rq *))head->func;

		next = head->next;
		head->next = NULL;
		func(rq);
		head = next;
	}
}

static void balance_callback(struct rq *rq)
{
	if (READ_ONCE(rq->balance_callback))
		__balance_callback(rq);
}

/* Preemption notifiers: walked only while some user has them on. */
static atomic_t preempt_notifier_key;

void preempt_notifier_inc(void)
{
	atomic_inc(&preempt_notifier_key);
}
EXPORT_SYMBOL_GPL(preempt_notifier_inc);

void preempt_notifier_dec(void)
{
	atomic_dec(&preempt_notifier_key);
}
EXPORT_SYMBOL_GPL(preempt_notifier_dec);

void preempt_notifier_register(struct preempt_notifier *notifier)
{
	if (!atomic_read(&preempt_notifier_key))
		WARN(1, "registering preempt_notifier while notifiers disabled\n");
	hlist_add_head(&notifier->link, &current->preempt_notifiers);
}
EXPORT_SYMBOL_GPL(preempt_notifier_register);

void preempt_notifier_unregister(struct preempt_notifier *notifier)
{
	hlist_del(&notifier->link);
}
EXPORT_SYMBOL_GPL(preempt_notifier_unregister);

static void fire_sched_in_preempt_notifiers(struct task_struct *curr)
{
	struct preempt_notifier *notifier;

	if (!atomic_read(&preempt_notifier_key))
		return;
	hlist_for_each_entry(notifier, &curr->preempt_notifiers, link)
		notifier->ops->sched_in(notifier, smp_processor_id());
}

static void fire_sched_out_preempt_notifiers(struct task_struct *curr, struct task_struct *next)
{
	struct preempt_notifier *notifier;

	if (!atomic_read(&preempt_notifier_key))
		return;
	hlist_for_each_entry(notifier, &curr->preempt_notifiers, link)
		notifier->ops->sched_out(notifier, next);
}

static struct rq *finish_task_switch(struct task_struct *prev) __no_thread_safety_analysis /* the queue lock taken by the previous task is released here */
{
	struct rq *rq = this_rq();
	long prev_state;

	if (WARN_ONCE(preempt_count() != 0, "corrupted preempt_count: %s/%d/0x%x\n",
		      current->comm, current->pid, preempt_count()))
		preempt_count_set(0);
	struct mm_struct *mm = rq->prev_mm;

	rq->prev_mm = NULL;
	prev_state = prev->state;
	smp_store_release(&prev->on_cpu, 0);
	raw_spin_unlock_irq(&rq->lock);
	fire_sched_in_preempt_notifiers(current);
	if (mm)
		mmdrop(mm);
	if (prev_state == ST_DEAD) {
		if (prev->sched_class->task_dead)
			prev->sched_class->task_dead(prev);
		put_task_struct(prev);
	}
	return rq;
}

static struct rq *context_switch(struct rq *rq, struct task_struct *prev, struct task_struct *next,
				 struct rq_flags *rf) __no_thread_safety_analysis /* the queue lock is handed over across the switch */
{
	sched_info_switch(rq, prev, next);
	rseq_preempt(prev);
	fire_sched_out_preempt_notifiers(prev, next);
	next->on_cpu = 1;
	/*
	 * Kernel threads borrow the previous address space (none before the
	 * first user program), holding a reference until they are switched
	 * out; a task with its own
	 * installs it unless it is already the one in use.
	 */
	if (!next->mm) {
		next->active_mm = prev->active_mm;
		if (next->active_mm)
			mmgrab(next->active_mm);
	} else if (next->mm != prev->active_mm) {
		check_and_switch_context(next->mm, next);
	}
	if (!prev->mm) {
		rq->prev_mm = prev->active_mm;
		prev->active_mm = NULL;
	}
	rq->clock_update_flags &= ~(RQCF_ACT_SKIP | RQCF_REQ_SKIP);
	rq_unpin_lock(rq, rf);
	prev = __switch_to(prev, task_thread_info(prev), task_thread_info(next));
	barrier();
	return finish_task_switch(prev);
}

static void try_to_wake_up_local(struct task_struct *p, struct rq_flags *rf);

static void __sched __schedule(bool preempt) __no_thread_safety_analysis /* the queue lock is released by the next task after the switch */
{
	struct task_struct *prev = current, *next;
	struct rq *rq;
	struct rq_flags rf;
	unsigned long *switch_count;

	schedule_debug(prev);
	if (sched_feat(HRTICK))
		hrtick_clear(this_rq());
	local_irq_disable();
	rcu_note_context_switch(preempt);
	rq = this_rq();
	rq_lock(rq, &rf);
	rq->clock_update_flags <<= 1;
	update_rq_clock(rq);

	switch_count = &prev->nivcsw;
	if (!preempt && prev->state) {
		if (signal_pending_state(prev->state, prev)) {
			prev->state = ST_RUN;
		} else {
			deactivate_task(rq, prev, QF_WAKE | QF_CLOCK_DONE);
			prev->on_rq = 0;
			if (prev->in_iowait)
				atomic_inc(&rq->nr_iowait);
			/* The last running worker of a pool blocks: another one takes over. */
			if (prev->flags & PF_WQ_WORKER) {
				struct task_struct *to_wakeup = wq_worker_sleeping(prev);

				if (to_wakeup)
					try_to_wake_up_local(to_wakeup, &rf);
			}
		}
		switch_count = &prev->nvcsw;
	}

	next = pick_next_task(rq, prev, &rf);
	clear_tsk_need_resched(prev);

	if (next != prev) {
		rq->nr_switches++;
		rq->curr = next;
		++*switch_count;
		rq = context_switch(rq, prev, next, &rf);
	} else {
		rq->clock_update_flags &= ~(RQCF_ACT_SKIP | RQCF_REQ_SKIP);
		rq_unpin_lock(rq, &rf);
		raw_spin_unlock_irq(&rq->lock);
	}
	balance_callback(rq);
}

__sched void schedule(void)
{
	do {
		__schedule(false);
	} while (need_resched());
}
EXPORT_SYMBOL(schedule);

__sched void schedule_idle(void)
{
	WARN_ON_ONCE(current->state);
	do {
		__schedule(false);
	} while (need_resched());
}

static __sched void preempt_schedule_common(void)
{
	do {
		__schedule(true);
	} while (need_resched());
}

__sched void schedule_preempt_disabled(void)
{
	schedule();
}

/* A voluntary rescheduling point; RCU may have asked for a quiescent state here. */
__sched int _cond_resched(void)
{
	if (preempt_count() == 0 && need_resched()) {
		preempt_schedule_common();
		return 1;
	}
	rcu_all_qs();
	return 0;
}
EXPORT_SYMBOL(_cond_resched);

__sched int __cond_resched_lock(spinlock_t *lock) __no_thread_safety_analysis /* drops and retakes the caller's lock */
{
	if (preempt_count() == 0 && need_resched()) {
		spin_unlock(lock);
		preempt_schedule_common();
		spin_lock(lock);
		return 1;
	}
	return 0;
}
EXPORT_SYMBOL(__cond_resched_lock);

int io_schedule_prepare(void)
{
	int old = current->in_iowait;

	current->in_iowait = 1;
	return old;
}

void io_schedule_finish(int token)
{
	current->in_iowait = token;
}

__sched long io_schedule_timeout(long timeout)
{
	int token = io_schedule_prepare();
	long ret = schedule_timeout(timeout);

	io_schedule_finish(token);
	return ret;
}
EXPORT_SYMBOL(io_schedule_timeout);

__sched void io_schedule(void)
{
	int token = io_schedule_prepare();

	schedule();
	io_schedule_finish(token);
}
EXPORT_SYMBOL(io_schedule);

/* Wake-up. */

static void ttwu_stat(struct task_struct *p, int cpu, int wake_flags)
{
	struct rq *rq = this_rq();

	if (!schedstat_enabled())
		return;
	if (cpu == smp_processor_id()) {
		rq->ttwu_local++;
		p->se.statistics.nr_wakeups_local++;
	} else {
		p->se.statistics.nr_wakeups_remote++;
	}
	if (wake_flags & WKF_MIGRATED)
		p->se.statistics.nr_wakeups_migrate++;
	rq->ttwu_count++;
	p->se.statistics.nr_wakeups++;
	if (wake_flags & WKF_SYNC)
		p->se.statistics.nr_wakeups_sync++;
}

static void ttwu_do_wakeup(struct rq *rq, struct task_struct *p, int wake_flags,
			   struct rq_flags *rf) __requires(rq->lock)
{
	check_preempt_curr(rq, p, wake_flags);
	p->state = ST_RUN;
	if (p->sched_class->task_woken) {
		rq_unpin_lock(rq, rf);
		p->sched_class->task_woken(rq, p);
		rq_repin_lock(rq, rf);
	}
	if (rq->idle_stamp) {
		u64 delta = rq_clock(rq) - rq->idle_stamp;
		u64 max = 2 * rq->max_idle_balance_cost;
		s64 diff = (s64)(delta - rq->avg_idle);

		rq->avg_idle += (u64)(diff >> 3);
		if (rq->avg_idle > max)
			rq->avg_idle = max;
		rq->idle_stamp = 0;
	}
}

static void ttwu_do_activate(struct rq *rq, struct task_struct *p, int wake_flags,
			     struct rq_flags *rf) __requires(rq->lock)
{
	int en_flags = QF_WAKE | QF_CLOCK_DONE;

	if (p->sched_contributes_to_load)
		rq->nr_uninterruptible--;
	if (wake_flags & WKF_MIGRATED)
		en_flags |= QF_MIGRATED;
	activate_task(rq, p, en_flags);
	p->on_rq = ONRQ_QUEUED;
	/* A waking worker counts as running in its pool again. */
	if (p->flags & PF_WQ_WORKER)
		wq_worker_waking_up(p, cpu_of(rq));
	ttwu_do_wakeup(rq, p, wake_flags, rf);
}

/*
 * Wakes p on this CPU's queue with the queue lock held: a worker going to
 * sleep hands its pool over to an idle worker from inside __schedule.
 */
static void try_to_wake_up_local(struct task_struct *p, struct rq_flags *rf)
	__no_thread_safety_analysis /* the queue lock may be dropped to take pi_lock in order */
{
	struct rq *rq = task_rq(p);

	if (WARN_ON_ONCE(rq != this_rq()) || WARN_ON_ONCE(p == current))
		return;
	if (!raw_spin_trylock(&p->pi_lock)) {
		rq_unlock(rq, rf);
		raw_spin_lock(&p->pi_lock);
		rq_lock(rq, rf);
	}
	if (p->state & ST_NORMAL) {
		if (!task_on_rq_queued(p)) {
			/* Undo what its deactivation counted, as try_to_wake_up does. */
			if (task_contributes_to_load(p))
				rq->nr_uninterruptible--;
			if (p->in_iowait)
				atomic_dec(&rq->nr_iowait);
			activate_task(rq, p, QF_WAKE | QF_CLOCK_DONE);
			p->on_rq = ONRQ_QUEUED;
			if (p->flags & PF_WQ_WORKER)
				wq_worker_waking_up(p, cpu_of(rq));
		}
		ttwu_do_wakeup(rq, p, 0, rf);
		ttwu_stat(p, smp_processor_id(), 0);
	}
	raw_spin_unlock(&p->pi_lock);
}

/* The task never left its queue: put its state back. */
static int ttwu_remote(struct task_struct *p, int wake_flags)
{
	struct rq_flags rf;
	struct rq *rq = __task_rq_lock(p, &rf);
	int ret = 0;

	rq_lock_held(rq);

	if (task_on_rq_queued(p)) {
		update_rq_clock(rq);
		ttwu_do_wakeup(rq, p, wake_flags, &rf);
		ret = 1;
	}
	__task_rq_unlock(rq, &rf);
	return ret;
}

void sched_ttwu_pending(void)
{
	struct rq *rq = this_rq();
	struct llist_node *llist = llist_del_all(&rq->wake_list);

	smp_mb();
	if (!llist)
		return;
	rq_guard<nv::irqsave> g(rq);
	update_rq_clock(rq);
	while (llist) {
		struct task_struct *p = container_of(llist, struct task_struct, wake_entry);

		llist = llist->next;
		ttwu_do_activate(rq, p, p->sched_remote_wakeup ? WKF_MIGRATED : 0, &g.rf);
	}
}

/* Two CPUs share a cache: with no domains built yet, only a CPU itself. */
bool cpus_share_cache(int this_cpu, int that_cpu)
{
	return this_cpu == that_cpu;
}

static void ttwu_queue(struct task_struct *p, int cpu, int wake_flags)
{
	struct rq *rq = cpu_rq(cpu);

	if (sched_feat(TTWU_QUEUE) && !cpus_share_cache(smp_processor_id(), cpu)) {
		p->sched_remote_wakeup = !!(wake_flags & WKF_MIGRATED);
		if (llist_add(&p->wake_entry, &rq->wake_list))
			smp_send_reschedule(cpu);
		return;
	}
	rq_guard g(rq);
	update_rq_clock(rq);
	ttwu_do_activate(rq, p, wake_flags, &g.rf);
}

int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags)
	__no_thread_safety_analysis /* locks the queue only on some paths */
{
	int cpu;
	nv::guard<raw_spinlock_t, nv::irqsave> g(&p->pi_lock);

	smp_mb();
	if (!(p->state & state))
		return 0;
	cpu = (int)task_cpu(p);

	smp_rmb();
	if (READ_ONCE(p->on_rq) && ttwu_remote(p, wake_flags)) {
		ttwu_stat(p, cpu, wake_flags);
		return 1;
	}

	smp_rmb();
	while (smp_load_acquire(&p->on_cpu))
		cpu_relax();

	p->sched_contributes_to_load = task_contributes_to_load(p);
	p->state = ST_WAKING;
	if (p->in_iowait)
		atomic_dec(&task_rq(p)->nr_iowait);

	cpu = select_task_rq(p, p->wake_cpu, SD_BALANCE_WAKE, wake_flags);
	if ((unsigned int)cpu != task_cpu(p)) {
		wake_flags |= WKF_MIGRATED;
		set_task_cpu(p, (unsigned int)cpu);
	}
	ttwu_queue(p, cpu, wake_flags);
	ttwu_stat(p, cpu, wake_flags);
	return 1;
}

int wake_up_process(struct task_struct *p)
{
	return try_to_wake_up(p, ST_NORMAL, 0);
}
EXPORT_SYMBOL(wake_up_process);

int wake_up_state(struct task_struct *p, unsigned int state)
{
	return try_to_wake_up(p, state, 0);
}

/* The reschedule interrupt: activate what other CPUs queued here. */
void scheduler_ipi(void)
{
	if (llist_empty(&this_rq()->wake_list))
		return;
	irq_enter();
	sched_ttwu_pending();
	irq_exit();
}

void kick_process(struct task_struct *p)
{
	int cpu = (int)task_cpu(p);

	if (cpu != smp_processor_id() && task_curr(p))
		smp_send_reschedule(cpu);
}
EXPORT_SYMBOL_GPL(kick_process);

/* Makes an idle CPU look at its state again (no need-resched is set). */
void wake_up_if_idle(int cpu)
{
	struct rq *rq = cpu_rq(cpu);

	if (!is_idle_task(READ_ONCE(rq->curr)))
		return;
	rq_guard<nv::irqsave> g(rq);
	if (is_idle_task(rq->curr))
		smp_send_reschedule(cpu);
}

/* A timer was queued for cpu: an idle CPU re-evaluates its next event. */
void wake_up_nohz_cpu(int cpu)
{
	if (!cpu_online((unsigned int)cpu))
		return;
	if (cpu == smp_processor_id())
		return;
	set_tsk_need_resched(cpu_rq(cpu)->idle);
	smp_send_reschedule(cpu);
}

/*
 * The CPU for a new timer: this one unless idle, else the first busy
 * online CPU (no domains or isolation exist yet), else this one.
 */
int get_nohz_timer_target(void)
{
	int cpu = smp_processor_id();
	unsigned int i;

	if (!idle_cpu(cpu))
		return cpu;
	for_each_cpu(i, cpu_online_mask)
		if ((int)i != cpu && !idle_cpu((int)i))
			return (int)i;
	return cpu;
}

int task_curr(const struct task_struct *p)
{
	return cpu_curr(task_cpu(p)) == p;
}

int idle_cpu(int cpu)
{
	struct rq *rq = cpu_rq(cpu);

	if (READ_ONCE(rq->curr) != rq->idle)
		return 0;
	if (READ_ONCE(rq->nr_running))
		return 0;
	return llist_empty(&rq->wake_list);
}

int available_idle_cpu(int cpu)
{
	return idle_cpu(cpu);
}

struct task_struct *idle_task(int cpu)
{
	return cpu_rq(cpu)->idle;
}

/*
 * Waits until p is off every CPU; returns a non-zero switch-count token, or
 * 0 once p's state differs from a non-zero match_state.
 */
unsigned long wait_task_inactive(struct task_struct *p, long match_state)
{
	for (;;) {
		bool running, queued;
		unsigned long ncsw;

		while (READ_ONCE(p->on_cpu)) {
			if (match_state && READ_ONCE(p->state) != match_state)
				return 0;
			cpu_relax();
		}
		{
			task_rq_guard g(p);
			rq_lock_held(g.rq);
			running = p->on_cpu;
			queued = task_on_rq_queued(p);
			ncsw = 0;
			if (!match_state || p->state == match_state)
				ncsw = p->nvcsw | 0x80000000UL;
		}
		if (!ncsw)
			return 0;
		if (running) {
			cpu_relax();
			continue;
		}
		if (queued) {
			/* Preempted while runnable: sleep a tick and look again. */
			set_current_state(ST_DEEP);
			schedule_timeout(1);
			continue;
		}
		return ncsw;
	}
}

/* Wake queues. */

void wake_q_add(struct wake_q_head *head, struct task_struct *task)
{
	struct wake_q_node *node = &task->wake_q;

	smp_mb();
	if (cmpxchg(&node->next, (struct wake_q_node *)NULL, WAKE_Q_TAIL))
		return;
	get_task_struct(task);
	*head->lastp = node;
	head->lastp = &node->next;
}

void wake_up_q(struct wake_q_head *head)
{
	struct wake_q_node *node = head->first;

	while (node != WAKE_Q_TAIL) {
		struct task_struct *task = container_of(node, struct task_struct, wake_q);

		BUG_ON(!task);
		node = node->next;
		WRITE_ONCE(task->wake_q.next, (struct wake_q_node *)NULL);
		wake_up_process(task);
		put_task_struct(task);
	}
}

/* Fork and exit. */

static void __sched_fork(unsigned long clone_flags, struct task_struct *p)
{
	p->on_rq = 0;
	p->se.on_rq = 0;
	p->se.exec_start = 0;
	p->se.sum_exec_runtime = 0;
	p->se.prev_sum_exec_runtime = 0;
	p->se.nr_migrations = 0;
	p->se.vruntime = 0;
	INIT_LIST_HEAD(&p->se.group_node);
	RB_CLEAR_NODE(&p->dl.rb_node);
	init_dl_task_timer(&p->dl);
	init_dl_inactive_task_timer(&p->dl);
	__dl_clear_params(p);
	RB_CLEAR_NODE(&p->pushable_dl_tasks);
	INIT_LIST_HEAD(&p->rt.run_list);
	p->rt.timeout = 0;
	p->rt.time_slice = (unsigned int)sched_rr_timeslice;
	p->rt.on_rq = 0;
	p->rt.on_list = 0;
	p->se.cfs_rq = NULL;
	memset(&p->se.statistics, 0, sizeof(p->se.statistics));
	INIT_HLIST_HEAD(&p->preempt_notifiers);
}

int sched_fork(unsigned long clone_flags, struct task_struct *p)
{
	__sched_fork(clone_flags, p);
	p->state = ST_NEW;
	p->prio = current->normal_prio;
	if (p->sched_reset_on_fork) {
		if (p->policy == POLICY_DEADLINE || p->policy == POLICY_FIFO || p->policy == POLICY_RR) {
			p->policy = POLICY_NORMAL;
			p->static_prio = NICE_TO_PRIO(0);
			p->rt_priority = 0;
		} else if (p->static_prio < NICE_TO_PRIO(0)) {
			p->static_prio = NICE_TO_PRIO(0);
		}
		p->prio = p->normal_prio = p->static_prio;
		set_load_weight(p);
		p->sched_reset_on_fork = 0;
	}
	/* A deadline task may not fork. */
	if (p->prio < 0)
		return -EAGAIN;
	p->sched_class = rt_prio(p->prio) ? &rt_sched_class : &fair_sched_class;
	init_entity_runnable_average(&p->se);

	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&p->pi_lock);
		__set_task_cpu(p, (unsigned int)smp_processor_id());
		if (p->sched_class->task_fork)
			p->sched_class->task_fork(p);
	}

	memset(&p->sched_info, 0, sizeof(p->sched_info));
	p->on_cpu = 0;
	task_thread_info(p)->preempt_count = 0;
	return 0;
}

void wake_up_new_task(struct task_struct *p)
{
	struct rq_flags rf;
	struct rq *rq;
	int cpu;

	raw_spin_lock_irqsave(&p->pi_lock, rf.flags);
	p->state = ST_RUN;
	p->recent_used_cpu = (int)task_cpu(p);
	cpu = select_task_rq(p, (int)task_cpu(p), SD_BALANCE_FORK, 0);
	__set_task_cpu(p, (unsigned int)cpu);
	rq = __task_rq_lock(p, &rf);
	rq_lock_held(rq);
	update_rq_clock(rq);
	post_init_entity_util_avg(&p->se);
	activate_task(rq, p, QF_CLOCK_DONE);
	p->on_rq = ONRQ_QUEUED;
	check_preempt_curr(rq, p, WKF_FORK);
	if (p->sched_class->task_woken) {
		rq_unpin_lock(rq, &rf);
		p->sched_class->task_woken(rq, p);
		rq_repin_lock(rq, &rf);
	}
	task_rq_unlock(rq, p, &rf);
}

/* The first code a new task runs, from the architecture's fork return. */
void schedule_tail(struct task_struct *prev)
{
	struct rq *rq = finish_task_switch(prev);

	balance_callback(rq);
	/* A kernel thread's set_child_tid is its own record, not a user address. */
	if (current->set_child_tid && !(current->flags & PF_KTHREAD)) {
		pid_t tid = task_pid_vnr(current);

		(void)copy_to_user(current->set_child_tid, &tid, sizeof(tid));
	}
	calculate_sigpending();
}

void __noreturn do_task_dead(void)
{
	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&current->pi_lock);
		current->state = ST_DEAD;
		current->flags |= PF_NOFREEZE;
	}
	__schedule(false);
	BUG();
	for (;;)
		;
}

void scheduler_tick(void)
{
	struct rq *rq = this_rq();
	struct task_struct *curr = rq->curr;

	{
		rq_guard g(rq);
		update_rq_clock(rq);
		curr->sched_class->task_tick(rq, curr, 0);
		calc_global_load_tick(rq);
	}
	rq->idle_balance = (unsigned char)idle_cpu(rq->cpu);
}

unsigned long nr_running(void)
{
	unsigned long sum = 0;
	unsigned int cpu;

	for_each_cpu(cpu, cpu_online_mask)
		sum += READ_ONCE(cpu_rq(cpu)->nr_running);
	return sum;
}

unsigned long nr_iowait(void)
{
	unsigned long sum = 0;
	unsigned int cpu;

	for_each_possible_cpu(cpu)
		sum += (unsigned long)atomic_read(&cpu_rq(cpu)->nr_iowait);
	return sum;
}

unsigned long nr_iowait_cpu(int cpu)
{
	return (unsigned long)atomic_read(&cpu_rq(cpu)->nr_iowait);
}

/* This CPU's I/O waiters and queue weight (for an idle governor). */
void get_iowait_load(unsigned long *nr_waiters, unsigned long *load)
{
	struct rq *rq = this_rq();

	*nr_waiters = (unsigned long)atomic_read(&rq->nr_iowait);
	*load = rq->load.weight;
}

bool single_task_running(void)
{
	return this_rq()->nr_running == 1;
}
EXPORT_SYMBOL(single_task_running);

/* The running total of p, including the current slice when p runs now. */
u64 task_sched_runtime(struct task_struct *p)
{
	task_rq_guard g(p);
	struct rq *rq = g.rq;

	rq_lock_held(rq);
	if (task_curr(p) && task_on_rq_queued(p)) {
		update_rq_clock(rq);
		p->sched_class->update_curr(rq);
	}
	return p->se.sum_exec_runtime;
}

unsigned long long nr_context_switches(void)
{
	unsigned long long sum = 0;
	unsigned int cpu;

	for_each_possible_cpu(cpu)
		sum += cpu_rq(cpu)->nr_switches;
	return sum;
}

/* Start-up. */

void init_idle(struct task_struct *idle, int cpu)
{
	struct rq *rq = cpu_rq(cpu);

	__sched_fork(0, idle);
	{
		nv::guard<raw_spinlock_t, nv::irqsave> pi(&idle->pi_lock);
		nv::guard<raw_spinlock_t> g(&rq->lock);

		idle->state = ST_RUN;
		idle->se.exec_start = sched_clock_cpu(cpu);
		idle->flags |= PF_IDLE;
		set_cpus_allowed_common(idle, cpumask_of((unsigned int)cpu));
		__set_task_cpu(idle, (unsigned int)cpu);
		rq->curr = rq->idle = idle;
		idle->on_rq = ONRQ_QUEUED;
		idle->on_cpu = 1;
	}
	task_thread_info(idle)->preempt_count = 0;
	idle->sched_class = &idle_sched_class;
	snprintf(idle->comm, sizeof(idle->comm), "%s/%d", "swapper", cpu);
}

void set_schedstats(bool enabled)
{
	if (enabled)
		static_branch_enable(&sched_schedstats);
	else
		static_branch_disable(&sched_schedstats);
}

/* Before the scheduler runs: nobody else looks at the queues yet. */
void sched_init(void) __no_thread_safety_analysis
{
	unsigned int i;

	wait_bit_init();
	init_rt_bandwidth(&def_rt_bandwidth, global_rt_period(), global_rt_runtime());
	init_dl_bandwidth(&def_dl_bandwidth, global_rt_period(), global_rt_runtime());
	init_defrootdomain();
	for_each_possible_cpu(i) {
		struct rq *rq = cpu_rq(i);

		raw_spin_lock_init(&rq->lock);
		rq->nr_running = 0;
		rq->calc_load_active = 0;
		rq->calc_load_update = jiffies + 1251;
		init_cfs_rq(&rq->cfs);
		rq->cfs.rq = rq;
		init_rt_rq(&rq->rt);
		rq->rt.rt_runtime = def_rt_bandwidth.rt_runtime;
		init_dl_rq(&rq->dl);
		rq->balance_callback = NULL;
		rq->next_balance = jiffies;
		rq->cpu = (int)i;
		rq->online = 0;
		rq_attach_root(rq, &def_root_domain);
		rq->idle_stamp = 0;
		rq->avg_idle = 2 * sysctl_sched_migration_cost;
		rq->max_idle_balance_cost = sysctl_sched_migration_cost;
		INIT_LIST_HEAD(&rq->cfs_tasks);
		init_llist_head(&rq->wake_list);
		rq->hrtick_csd_pending = 0;
		hrtick_rq_init(rq);
		atomic_set(&rq->nr_iowait, 0);
	}
	set_load_weight(&init_task);
	init_idle(current, smp_processor_id());
	calc_load_update = jiffies + 1251;
	/* The boot CPU's idle task, for bringing CPUs up again. */
	idle_thread_set_boot_cpu();
	init_sched_fair_class();
	set_schedstats(__sched_schedstats);
	/* The keys follow the mask (at boot both hold the defaults). */
	for (i = 0; i < __SCHED_FEAT_NR; i++)
		atomic_set(&sched_feat_keys[i].enabled, (sysctl_sched_features >> i) & 1);
	scheduler_running = 1;
}

/* "schedstats=enable|disable": the statistics from boot on or off. */
static int __init setup_schedstats(char *str)
{
	if (!str)
		goto bad;
	if (!strcmp(str, "enable")) {
		__sched_schedstats = true;
		return 1;
	}
	if (!strcmp(str, "disable")) {
		__sched_schedstats = false;
		return 1;
	}
bad:
	pr_warn("Unable to parse schedstats=\n");
	return 0;
}
__setup("schedstats=", setup_schedstats);

void force_schedstat_enabled(void)
{
	if (!schedstat_enabled()) {
		pr_info("kernel profiling enabled schedstats, disable via kernel.sched_schedstats.\n");
		set_schedstats(true);
	}
}

/*
 * After the secondary CPUs are up. (Domains, and the real-time and
 * deadline masks, join with those classes.)
 */
void sched_init_smp(void)
{
	/* Process 1 was pinned to the boot CPU until the others came up. */
	if (set_cpus_allowed_ptr(current, housekeeping_cpumask(HK_FLAG_DOMAIN)) < 0)
		BUG();
	sched_init_granularity();
	sched_smp_initialized = true;
}

/* Dumps. */

/* "RSDTtXZPI": by the highest bit of state | exit_state; I for an idle kernel thread. */
char task_state_to_char(const struct task_struct *p)
{
	static const char letters[] = "RSDTtXZPI";
	unsigned long state = (unsigned long)READ_ONCE(p->state);

	if (state == ST_IDLE)
		return 'I';
	state = (state | (unsigned long)p->exit_state) & 0x7f;
	return state ? letters[fls(state)] : 'R';
}

void sched_show_task(struct task_struct *p)
{
	int ppid = 0;

	if (!p->stack)
		return;
	pr_info("%-15.15s %c", p->comm, task_state_to_char(p));
	if (p->state == ST_RUN)
		pr_cont("  running task    ");
	rcu_read_lock();
	if (p->thread_pid && p->real_parent)
		ppid = READ_ONCE(p->real_parent)->pid;
	rcu_read_unlock();
	pr_cont("%5lu %5d %6d 0x%08lx\n", 0UL, p->pid, ppid, task_thread_info(p)->flags);
	if (p->flags & PF_WQ_WORKER)
		print_worker_info(KERN_INFO, p);
	show_stack(p, NULL);
}
EXPORT_SYMBOL_GPL(sched_show_task);

/* A filter of exactly ST_DEEP leaves idle kernel threads (0x402) out. */
static bool state_filter_match(unsigned long state_filter, const struct task_struct *p)
{
	unsigned long state = (unsigned long)READ_ONCE(p->state);

	if (!state_filter)
		return true;
	if (!(state & state_filter))
		return false;
	if (state_filter == ST_DEEP && state == ST_IDLE)
		return false;
	return true;
}

/* Every task but the idle tasks is on init_task's list; each is its own process. */
void show_state_filter(unsigned long state_filter)
{
	struct task_struct *p;

	pr_info("  task                PC stack   pid father\n");
	rcu_read_lock();
	list_for_each_entry_rcu(p, &init_task.tasks, tasks) {
		if (touch_nmi_watchdog)
			touch_nmi_watchdog();
		if (touch_all_softlockup_watchdogs)
			touch_all_softlockup_watchdogs();
		if (state_filter_match(state_filter, p))
			sched_show_task(p);
	}
	rcu_read_unlock();
}

void dump_cpu_task(int cpu)
{
	pr_info("Task dump for CPU %d:\n", cpu);
	sched_show_task(cpu_curr(cpu));
}

extern char __sched_text_start[], __sched_text_end[];

int in_sched_functions(unsigned long addr)
{
	return in_lock_functions(addr) ||
	       (addr >= (unsigned long)__sched_text_start && addr < (unsigned long)__sched_text_end);
}

} /* extern "C" */
