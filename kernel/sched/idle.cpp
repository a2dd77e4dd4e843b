// SPDX-License-Identifier: GPL-2.0
/*
 * The idle loop and the idle class. Every CPU has one idle task, never
 * queued; when nothing else is runnable the idle class picks it and it
 * waits for an interrupt in the architecture's low-power wait until a task
 * becomes runnable. "nohlt" makes idle CPUs busy-poll instead.
 */
#include "sched.h"
#include <norva/cpu.h>
#include <norva/cpuhotplug.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/rcupdate.h>
#include <norva/printk.h>
#include <norva/tick.h>

extern "C" {

int cpu_idle_force_poll;

void sched_idle_set_state(struct cpuidle_state *idle_state)
{
}

void cpu_idle_poll_ctrl(bool enable)
{
	if (enable) {
		cpu_idle_force_poll++;
	} else {
		cpu_idle_force_poll--;
		WARN_ON_ONCE(cpu_idle_force_poll < 0);
	}
}

static int __init cpu_idle_poll_setup(char *str)
{
	cpu_idle_force_poll = 1;
	return 1;
}
__setup("nohlt", cpu_idle_poll_setup);

static int __init cpu_idle_nopoll_setup(char *str)
{
	cpu_idle_force_poll = 0;
	return 1;
}
__setup("hlt", cpu_idle_nopoll_setup);

int cpu_idle_poll(void)
{
	local_irq_enable();
	while (!need_resched() && READ_ONCE(cpu_idle_force_poll))
		cpu_relax();
	return 1;
}

void default_idle_call(void)
{
	if (need_resched())
		local_irq_enable();
	else
		arch_cpu_idle();
}

/*
 * One pass of the idle loop: wait until this CPU's idle task is asked to
 * reschedule, then take in the tasks other CPUs queued here and switch.
 * Before each wait the tick may stop; it restarts when the loop ends.
 * While it waits RCU sees the CPU idle. (CPU unplug joins as it exists.)
 */
void do_idle(void)
{
	tick_nohz_idle_enter();
	while (!need_resched()) {
		rmb();
		local_irq_disable();
		/* Taken offline: report in and leave for good. */
		if (cpu_is_offline((unsigned int)smp_processor_id())) {
			tick_nohz_idle_stop_tick();
			cpuhp_report_idle_dead();
			arch_cpu_idle_dead();
		}
		arch_cpu_idle_enter();
		if (READ_ONCE(cpu_idle_force_poll)) {
			tick_nohz_idle_restart_tick();
			cpu_idle_poll();
		} else if (need_resched()) {
			local_irq_enable();
		} else {
			tick_nohz_idle_stop_tick();
			rcu_idle_enter();
			default_idle_call();
			rcu_idle_exit();
			if (WARN_ON_ONCE(irqs_disabled()))
				local_irq_enable();
		}
		arch_cpu_idle_exit();
	}
	tick_nohz_idle_exit();
	smp_mb();
	sched_ttwu_pending();
	schedule_idle();
}

void __noreturn cpu_startup_entry(int state)
{
	arch_cpu_idle_prepare();
	cpuhp_online_idle((enum cpuhp_state)state);
	for (;;)
		do_idle();
}

/* The idle class. */

static int select_task_rq_idle(struct task_struct *p, int cpu, int sd_flag, int flags)
{
	return (int)task_cpu(p);
}

static void check_preempt_curr_idle(struct rq *rq, struct task_struct *p, int flags)
{
	resched_curr(rq);
}

static struct task_struct *pick_next_task_idle(struct rq *rq, struct task_struct *prev,
					       struct rq_flags *rf) __requires(rq->lock)
{
	prev->sched_class->put_prev_task(rq, prev);
	if (schedstat_enabled())
		rq->sched_goidle++;
	return rq->idle;
}

/* The idle task is never queued, so it is never dequeued either. */
static void dequeue_task_idle(struct rq *rq, struct task_struct *p, int flags)
	__requires(rq->lock)
{
	raw_spin_unlock_irq(&rq->lock);
	pr_err("bad: scheduling from the idle thread!\n");
	raw_spin_lock_irq(&rq->lock);
}

static void put_prev_task_idle(struct rq *rq, struct task_struct *prev)
{
}

static void set_curr_task_idle(struct rq *rq)
{
}

static void task_tick_idle(struct rq *rq, struct task_struct *curr, int queued)
{
}

static void switched_to_idle(struct rq *rq, struct task_struct *p)
{
	BUG();
}

static void prio_changed_idle(struct rq *rq, struct task_struct *p, int oldprio)
{
	BUG();
}

static unsigned int get_rr_interval_idle(struct rq *rq, struct task_struct *task)
{
	return 0;
}

static void update_curr_idle(struct rq *rq)
{
}

const struct sched_class idle_sched_class = {
	.next = NULL,
	.dequeue_task = dequeue_task_idle,
	.check_preempt_curr = check_preempt_curr_idle,
	.pick_next_task = pick_next_task_idle,
	.put_prev_task = put_prev_task_idle,
	.select_task_rq = select_task_rq_idle,
	.set_cpus_allowed = set_cpus_allowed_common,
	.set_curr_task = set_curr_task_idle,
	.task_tick = task_tick_idle,
	.switched_to = switched_to_idle,
	.prio_changed = prio_changed_idle,
	.get_rr_interval = get_rr_interval_idle,
	.update_curr = update_curr_idle,
};

} /* extern "C" */
