// SPDX-License-Identifier: GPL-2.0
/*
 * Run queues through CPU hotplug. A CPU's queue is online (in its root
 * domain's online mask, every class told) from activation until it dies;
 * a CPU going down is made inactive first, so no new task is placed there,
 * and once offline its dying step pushes every task but the stopper onto
 * the CPUs that remain.
 */
#include "sched.h"
#include <norva/init.h>
#include <norva/rcupdate.h>
#include <norva/sched/hotplug.h>
#include <norva/sched/loadavg.h>
#include <asm/mmu_context.h>

void set_rq_online(struct rq *rq) __requires(rq->lock)
{
	const struct sched_class *cls;

	if (rq->online)
		return;
	cpumask_set_cpu((unsigned int)rq->cpu, &rq->rd->online);
	rq->online = 1;
	for_each_class(cls)
		if (cls->rq_online)
			cls->rq_online(rq);
}

void set_rq_offline(struct rq *rq) __requires(rq->lock)
{
	const struct sched_class *cls;

	if (!rq->online)
		return;
	for_each_class(cls)
		if (cls->rq_offline)
			cls->rq_offline(rq);
	cpumask_clear_cpu((unsigned int)rq->cpu, &rq->rd->online);
	rq->online = 0;
}

/*
 * The previous task handed to pick_next_task while a dying queue is
 * emptied: the stopper running this must not be put back as if switched.
 */
static void put_prev_task_fake(struct rq *rq, struct task_struct *prev) {}

static const struct sched_class fake_sched_class = {
	.put_prev_task = put_prev_task_fake,
};

static struct task_struct fake_task;

/*
 * Pushes every task off the dead CPU's queue (lock held, interrupts off,
 * inside stop-machine), one at a time, dropping the queue lock to take
 * each task's pi_lock first.
 */
static void migrate_tasks(struct rq *dead_rq, struct rq_flags *rf) __no_thread_safety_analysis /* relocks */
{
	struct rq *rq = dead_rq;
	struct task_struct *next, *stop = rq->stop;
	struct rq_flags orf = *rf;

	fake_task.prio = MAX_PRIO + 1;
	fake_task.sched_class = &fake_sched_class;
	/* Not picked: the stopper is running this and stays. */
	rq->stop = NULL;
	update_rq_clock(rq);
	while (rq->nr_running > 1) {
		next = pick_next_task(rq, &fake_task, rf);
		BUG_ON(!next);
		if (WARN_ON_ONCE(next == rq->idle))
			break; /* queued tasks no class would pick */
		next->sched_class->put_prev_task(rq, next);

		rq_unlock(rq, rf);
		raw_spin_lock(&next->pi_lock);
		rq_lock(rq, rf);
		/* Relocking cleared the clock's mark: the moves below read it. */
		update_rq_clock(rq);
		if (WARN_ON(task_rq(next) != rq || !task_on_rq_queued(next))) {
			raw_spin_unlock(&next->pi_lock);
			continue;
		}
		rq = __migrate_task(rq, rf, next, select_fallback_rq(dead_rq->cpu, next));
		if (rq != dead_rq) {
			rq_unlock(rq, rf);
			rq = dead_rq;
			*rf = orf;
			rq_lock(rq, rf);
			update_rq_clock(rq);
		}
		raw_spin_unlock(&next->pi_lock);
	}
	rq->stop = stop;
}

extern "C" {

int sched_cpu_starting(unsigned int cpu)
{
	cpu_rq(cpu)->calc_load_update = calc_load_update;
	return 0;
}

int sched_cpu_activate(unsigned int cpu)
{
	struct rq *rq = cpu_rq(cpu);

	set_cpu_active(cpu, true);
	{
		rq_guard<nv::irqsave> g(rq);
		if (rq->rd) {
			BUG_ON(!cpumask_test_cpu(cpu, &rq->rd->span));
			set_rq_online(rq);
		}
	}
	return 0;
}

int sched_cpu_deactivate(unsigned int cpu)
{
	set_cpu_active(cpu, false);
	/*
	 * Every placement decided with the old active mask was made with
	 * preemption off: once every CPU has switched, none is in progress.
	 */
	synchronize_sched();
	if (sched_smp_initialized && dl_cpu_busy(cpu)) {
		set_cpu_active(cpu, true);
		return -EBUSY;
	}
	return 0;
}

int sched_cpu_dying(unsigned int cpu)
{
	struct rq *rq = cpu_rq(cpu);
	long delta;

	sched_ttwu_pending();
	{
		rq_guard<nv::irqsave> g(rq);
		if (rq->rd) {
			BUG_ON(!cpumask_test_cpu(cpu, &rq->rd->span));
			set_rq_offline(rq);
		}
		migrate_tasks(rq, &g.rf);
		BUG_ON(rq->nr_running != 1);
	}
	/* The tasks that left no longer count here. */
	delta = calc_load_fold_active(rq, 1);
	if (delta)
		atomic_long_add(delta, &calc_load_tasks);
	hrtick_clear(rq);
	return 0;
}

void idle_task_exit(void)
{
	struct mm_struct *mm = current->active_mm;

	BUG_ON(cpu_online((unsigned int)smp_processor_id()));
	BUG_ON(current != this_rq()->idle);
	if (mm && mm != &init_mm)
		check_and_switch_context(&init_mm, current);
}

} /* extern "C" */

/* The boot CPU's queue joins the running system like any later CPU's. */
static int __init migration_init(void)
{
	unsigned int cpu = (unsigned int)smp_processor_id();

	sched_cpu_starting(cpu);
	return sched_cpu_activate(cpu);
}
early_initcall(migration_init);
