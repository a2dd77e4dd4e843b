// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the CPU-time accounting tests: this CPU's usage
 * counters, a task's nice value and times, the interrupt nesting of a
 * tick, the run queue's I/O waiters, a steal clock the test moves, and one
 * monotonic pair for the adjustment.
 */
#include "../../../kernel/sched/sched.h"
#include <norva/kernel_stat.h>
#include <norva/sched/cputime.h>
#include <norva/string.h>
#include <asm/paravirt.h>

extern "C" {

static u64 fx_steal_ns;
static struct prev_cputime fx_prev;

static u64 fx_steal_clock(int cpu)
{
	return fx_steal_ns;
}

void fx_cputime_reset(void)
{
	memset(kcpustat_this_cpu, 0, sizeof(struct kernel_cpustat));
	this_rq()->prev_steal_time = 0;
	atomic_set(&this_rq()->nr_iowait, 0);
	fx_steal_ns = 0;
	pv_time_ops.steal_clock = fx_steal_clock;
	static_branch_disable(&paravirt_steal_enabled);
	prev_cputime_init(&fx_prev);
}

unsigned long long fx_cpustat(int index) { return kcpustat_this_cpu->cpustat[index]; }
void fx_set_nice(struct task_struct *p, int nice) { p->static_prio = NICE_TO_PRIO(nice); }
void fx_set_iowait(int n) { atomic_set(&this_rq()->nr_iowait, n); }
void fx_set_vcpu(struct task_struct *p, bool on)
{
	if (on)
		p->flags |= PF_VCPU;
	else
		p->flags &= ~PF_VCPU;
}

/* Turns the steal clock on and moves it to ns since boot. */
void fx_steal(unsigned long long ns)
{
	fx_steal_ns = ns;
	static_branch_enable(&paravirt_steal_enabled);
}

/* One tick on p with the given nesting count (the tick's own hard-interrupt level included). */
void fx_tick(struct task_struct *p, int user, int nesting)
{
	int saved = preempt_count();

	preempt_count_set(nesting);
	account_process_tick(p, user);
	preempt_count_set(saved);
}

void fx_times(struct task_struct *p, unsigned long long *ut, unsigned long long *st, unsigned long long *gt)
{
	*ut = p->utime;
	*st = p->stime;
	*gt = p->gtime;
}

void fx_adjust(unsigned long long ut, unsigned long long st, unsigned long long rtime, unsigned long long *out_ut,
	       unsigned long long *out_st)
{
	struct task_cputime sample = {.utime = ut, .stime = st, .sum_exec_runtime = rtime};
	u64 u, s;

	cputime_adjust(&sample, &fx_prev, &u, &s);
	*out_ut = u;
	*out_st = s;
}

} /* extern "C" */
