// SPDX-License-Identifier: GPL-2.0
/*
 * CPU-time accounting. Every tick charges one whole tick to one category
 * of the CPU's usage counters (user, nice, system, interrupt, softirq,
 * guest, idle or I/O wait) and, for the first five, to the interrupted
 * task, after subtracting what the hypervisor stole. The adjusted times
 * scale each task's and group's tick samples to its precise runtime.
 */
#include <norva/hardirq.h>
#include <norva/kernel_stat.h>
#include <norva/log2.h>
#include <norva/preempt.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/cputime.h>
#include <norva/sched/signal.h>
#include <norva/seqlock.h>
#include <norva/spinlock.h>
#include <norva/math64.h>
#include <asm/paravirt.h>

#include "sched.h"

/* One tick in ns, at 250 ticks per second. */
#define TICK_CPUTIME 4000000ULL
/* The softirq, hard-interrupt and NMI bits of the nesting count. */
#define IRQ_NESTING_MASK (SOFTIRQ_MASK | HARDIRQ_MASK | NMI_MASK)

extern "C" {

DEFINE_PER_CPU(struct kernel_cpustat, kernel_cpustat);

} /* extern "C" */

namespace {

/*
 * This CPU's counter of index. The CPU accounting controller and the
 * cgroup base statistics, which would be told too, are not built.
 */
void task_group_account_field(struct task_struct *p, enum cpu_usage_stat index, u64 tmp)
{
	kcpustat_this_cpu->cpustat[index] += tmp;
}

/* The steal clock's advance since the last charge, at most maxtime; charged as steal. */
u64 steal_account_process_time(u64 maxtime)
{
	if (static_branch_unlikely(&paravirt_steal_enabled)) {
		struct rq *rq = this_rq();
		u64 steal = paravirt_steal_clock(smp_processor_id()) - rq->prev_steal_time;

		if (steal > maxtime)
			steal = maxtime;
		account_steal_time(steal);
		rq->prev_steal_time += steal;
		return steal;
	}
	return 0;
}

/* The 64-bit runtime of t, read whole under its queue's lock. */
u64 read_sum_exec_runtime(struct task_struct *t)
{
	task_rq_guard g(t);

	rq_lock_held(g.rq);
	return t->se.sum_exec_runtime;
}

void sum_group(struct signal_struct *sig, struct task_struct *tsk, struct task_cputime *times)
{
	struct task_struct *t;

	times->utime = sig->utime;
	times->stime = sig->stime;
	times->sum_exec_runtime = sig->sum_sched_runtime;
	for_each_thread(tsk, t) {
		times->utime += READ_ONCE(t->utime);
		times->stime += READ_ONCE(t->stime);
		times->sum_exec_runtime += read_sum_exec_runtime(t);
	}
}

} /* namespace */

extern "C" {

void account_user_time(struct task_struct *p, u64 cputime)
{
	p->utime += cputime;
	account_group_user_time(p, cputime);
	task_group_account_field(p, task_nice(p) > 0 ? CPUTIME_NICE : CPUTIME_USER, cputime);
	/* The per-task accounting integrals are not built. */
}

void account_guest_time(struct task_struct *p, u64 cputime)
{
	u64 *cpustat = kcpustat_this_cpu->cpustat;

	p->utime += cputime;
	account_group_user_time(p, cputime);
	p->gtime += cputime;
	if (task_nice(p) > 0) {
		task_group_account_field(p, CPUTIME_NICE, cputime);
		cpustat[CPUTIME_GUEST_NICE] += cputime;
	} else {
		task_group_account_field(p, CPUTIME_USER, cputime);
		cpustat[CPUTIME_GUEST] += cputime;
	}
}

void account_system_index_time(struct task_struct *p, u64 cputime, enum cpu_usage_stat index)
{
	p->stime += cputime;
	account_group_system_time(p, cputime);
	task_group_account_field(p, index, cputime);
}

void account_system_time(struct task_struct *p, int hardirq_offset, u64 cputime)
{
	unsigned long nesting = (unsigned long)preempt_count();
	enum cpu_usage_stat index;

	if ((p->flags & PF_VCPU) && (nesting & IRQ_NESTING_MASK) == (unsigned long)hardirq_offset) {
		account_guest_time(p, cputime);
		return;
	}
	if ((nesting & HARDIRQ_MASK) != (unsigned long)hardirq_offset)
		index = CPUTIME_IRQ;
	else if (nesting & SOFTIRQ_OFFSET)
		index = CPUTIME_SOFTIRQ;
	else
		index = CPUTIME_SYSTEM;
	account_system_index_time(p, cputime, index);
}

void account_steal_time(u64 cputime)
{
	kcpustat_this_cpu->cpustat[CPUTIME_STEAL] += cputime;
}

void account_idle_time(u64 cputime)
{
	u64 *cpustat = kcpustat_this_cpu->cpustat;

	if (atomic_read(&this_rq()->nr_iowait) > 0)
		cpustat[CPUTIME_IOWAIT] += cputime;
	else
		cpustat[CPUTIME_IDLE] += cputime;
}

void account_process_tick(struct task_struct *p, int user_tick)
{
	u64 cputime = TICK_CPUTIME, steal;

	steal = steal_account_process_time(0xFFFFFFFFULL);
	if (steal >= cputime)
		return;
	cputime -= steal;

	if (user_tick)
		account_user_time(p, cputime);
	else if (p != this_rq()->idle || ((unsigned long)preempt_count() & IRQ_NESTING_MASK) != HARDIRQ_OFFSET)
		account_system_time(p, HARDIRQ_OFFSET, cputime);
	else
		account_idle_time(cputime);
}

void account_idle_ticks(unsigned long ticks)
{
	u64 cputime = (u64)ticks * TICK_CPUTIME, steal;

	steal = steal_account_process_time(0xFFFFFFFFULL);
	if (cputime <= steal)
		return;
	account_idle_time(cputime - steal);
}

/*
 * The exited threads' totals and each live thread's, read without the
 * lock first; a writer folding an exiting thread in meanwhile makes the
 * second pass take the lock.
 */
void thread_group_cputime(struct task_struct *tsk, struct task_cputime *times)
{
	struct signal_struct *sig = tsk->signal;
	unsigned int seq;

	if (same_thread_group(current, tsk))
		(void)task_sched_runtime(current);

	rcu_read_lock();
	seq = read_seqbegin(&sig->stats_lock);
	sum_group(sig, tsk, times);
	if (read_seqretry(&sig->stats_lock, seq)) {
		nv::guard<spinlock_t, nv::irqsave> g(&sig->stats_lock.lock);
		sum_group(sig, tsk, times);
	}
	rcu_read_unlock();
}

u64 scale_stime(u64 stime, u64 rtime, u64 total)
{
	u64 res = 0, rem;
	int shift;

	/* stime * rtime / total is (rtime / total) * stime + (rtime % total) * stime / total. */
	if (stime && rtime && ilog2(stime) + ilog2(rtime) > 62) {
		res = div64_u64_rem(rtime, total, &rem) * stime;
		rtime = rem;
		/* The remainder's product may still not fit: drop bits from it and the total alike. */
		shift = rtime ? ilog2(stime) + ilog2(rtime) - 62 : 0;
		if (shift > 0) {
			rtime >>= shift;
			total >>= shift;
			if (!total)
				return res;
		}
	}
	return res + div64_u64(stime * rtime, total);
}

void cputime_adjust(struct task_cputime *curr, struct prev_cputime *prev, u64 *ut, u64 *st)
{
	u64 rtime, stime, utime;
	nv::guard<raw_spinlock_t, nv::irqsave> g(&prev->lock);

	rtime = curr->sum_exec_runtime;
	/* Runtime did not grow, or a concurrent caller got ahead. */
	if (prev->stime + prev->utime >= rtime)
		goto out;

	stime = curr->stime;
	utime = curr->utime;
	if (stime == 0) {
		utime = rtime;
		goto update;
	}
	if (utime == 0) {
		stime = rtime;
		goto update;
	}
	stime = scale_stime(stime, rtime, stime + utime);
	/* The scaling may round up past the whole when bits were dropped. */
	if (unlikely(stime > rtime))
		stime = rtime;
update:
	/* Neither reported value goes backwards. */
	if (stime < prev->stime)
		stime = prev->stime;
	utime = rtime - stime;
	if (utime < prev->utime) {
		utime = prev->utime;
		stime = rtime - utime;
	}
	prev->stime = stime;
	prev->utime = utime;
out:
	*ut = prev->utime;
	*st = prev->stime;
}

void task_cputime_adjusted(struct task_struct *p, u64 *ut, u64 *st)
{
	struct task_cputime cputime = {
		.utime = READ_ONCE(p->utime),
		.stime = READ_ONCE(p->stime),
		.sum_exec_runtime = READ_ONCE(p->se.sum_exec_runtime),
	};

	cputime_adjust(&cputime, &p->prev_cputime, ut, st);
}

void thread_group_cputime_adjusted(struct task_struct *p, u64 *ut, u64 *st)
{
	struct task_cputime cputime;

	thread_group_cputime(p, &cputime);
	cputime_adjust(&cputime, &p->signal->prev_cputime, ut, st);
}

} /* extern "C" */
