// SPDX-License-Identifier: GPL-2.0
/*
 * CPU stall warnings: from the tick, a grace period that has lasted past
 * the stall timeout is reported, by the stalled CPU itself or (2 jiffies
 * later) by another one, with the holding CPUs, their stacks and the
 * state of a starved grace-period thread. A compare-and-exchange on
 * jiffies_stall lets exactly one CPU report each stall period.
 */
#define pr_fmt(fmt) "rcu: " fmt

#include <norva/bug.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kernel_stat.h>
#include <norva/interrupt.h>
#include <norva/nmi.h>
#include <norva/notifier.h>
#include <norva/panic.h>
#include <norva/printk.h>
#include <norva/sched.h>

#include "tree.h"

extern "C" {

int sysctl_panic_on_rcu_stall;

void panic_on_rcu_stall(void)
{
	if (sysctl_panic_on_rcu_stall)
		panic("RCU Stall\n");
}

void record_gp_stall_check_time(struct rcu_state *rsp)
{
	unsigned long j = jiffies;
	unsigned long j1;

	rsp->gp_start = j;
	j1 = (unsigned long)rcu_jiffies_till_stall_check();
	smp_wmb(); /* gp_start is seen before the new jiffies_stall */
	WRITE_ONCE(rsp->jiffies_stall, j + j1);
	rsp->jiffies_resched = j + j1 / 2;
	rsp->n_force_qs_gpstart = READ_ONCE(rsp->n_force_qs);
}

void rcu_cpu_stall_reset(void)
{
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp)
		WRITE_ONCE(rsp->jiffies_stall, jiffies + ULONG_MAX / 2);
}
EXPORT_SYMBOL_GPL(rcu_cpu_stall_reset);

void rcu_sysrq_start(void)
{
	if (!rcu_cpu_stall_suppress)
		rcu_cpu_stall_suppress = 2;
}

void rcu_sysrq_end(void)
{
	if (rcu_cpu_stall_suppress == 2)
		rcu_cpu_stall_suppress = 0;
}

static int rcu_panic(struct notifier_block *nb, unsigned long event, void *ptr)
{
	rcu_cpu_stall_suppress = 1;
	return NOTIFY_DONE;
}

static struct notifier_block rcu_panic_block = {
	.notifier_call = rcu_panic,
};

static int __init check_cpu_stall_init(void)
{
	(void)atomic_notifier_chain_register(&panic_notifier_list, &rcu_panic_block);
	return 0;
}
early_initcall(check_cpu_stall_init);

static const char *gp_state_getname(short gs)
{
	if (gs < 0 || gs > RCU_GP_CLEANED)
		return "???";
	return gp_state_names[gs];
}

/* Wake a grace-period thread that seems stuck, when rcu_kick_kthreads asks for it. */
static void rcu_stall_kick_kthreads(struct rcu_state *rsp)
{
	unsigned long j;

	if (!rcu_kick_kthreads)
		return;
	j = READ_ONCE(rsp->jiffies_kick_kthreads);
	if (time_after(jiffies, j) && rsp->gp_kthread && (rcu_gp_in_progress(rsp) || READ_ONCE(rsp->gp_flags))) {
		WARN_ONCE(1, "Kicking %s grace-period kthread\n", rsp->name);
		wake_up_process(rsp->gp_kthread);
		WRITE_ONCE(rsp->jiffies_kick_kthreads, j + HZ);
	}
}

static void rcu_check_gp_kthread_starvation(struct rcu_state *rsp)
{
	unsigned long gpa = READ_ONCE(rsp->gp_activity);
	unsigned long j = jiffies - gpa;
	struct task_struct *t = rsp->gp_kthread;

	if (j > 2 * HZ) {
		pr_err("%s kthread starved for %ld jiffies! g%ld f%#x %s(%d) ->state=%#lx ->cpu=%d\n", rsp->name,
		       (long)j, (long)rsp->gp_seq, (unsigned int)(unsigned short)READ_ONCE(rsp->gp_flags),
		       gp_state_getname(rsp->gp_state), rsp->gp_state, t ? (unsigned long)t->state : ~0UL,
		       t ? (int)task_cpu(t) : -1);
		if (t) {
			pr_err("RCU grace-period kthread stack dump:\n");
			sched_show_task(t);
			wake_up_process(t);
		}
	}
}

/* Ask each CPU that holds up the grace period for its stack. */
static void rcu_dump_cpu_stacks(struct rcu_state *rsp) __no_thread_safety_analysis /* lock per leaf */
{
	int cpu;
	unsigned long flags;
	struct rcu_node *rnp;

	rcu_for_each_leaf_node(rsp, rnp) {
		raw_spin_lock_irqsave(&rnp->lock, flags);
		for_each_leaf_node_possible_cpu(rnp, cpu) {
			if (!(rnp->qsmask & leaf_node_cpu_bit(rnp, cpu)))
				continue;
			if (cpu == smp_processor_id())
				dump_stack();
			else
				dump_cpu_task(cpu);
		}
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
	}
}

static void print_cpu_stall_info(struct rcu_state *rsp, int cpu)
{
	unsigned long delta;
	char fast_no_hz[1] = "";
	char ticks_buf[32];
	const char *ticks_title;
	unsigned long ticks_value;
	struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
	struct rcu_dynticks *rdtp = rdp->dynticks;
	struct rcu_node *rnp = rdp->mynode;

	if (touch_softlockup_watchdog)
		touch_softlockup_watchdog();
	ticks_value = rcu_seq_ctr(rsp->gp_seq - rdp->gp_seq);
	if (ticks_value) {
		ticks_title = "GPs behind";
	} else {
		ticks_title = "ticks this GP";
		ticks_value = rdp->ticks_this_gp;
	}
	delta = rcu_seq_ctr(rnp->gp_seq - rdp->rcu_iw_gp_seq);
	(void)ticks_buf;
	pr_err("\t%d-%c%c%c%c: (%lu %s) idle=%03x/%ld/%#lx softirq=%u/%u fqs=%ld %s\n", cpu,
	       "O."[!!cpu_online(cpu)], "o."[!!(rdp->grpmask & rnp->qsmaskinit)],
	       "N."[!!(rdp->grpmask & rnp->qsmaskinitnext)],
	       rdp->rcu_iw_pending ? (int)(delta < 9 ? delta : 9) + '0' : "!."[!delta], ticks_value, ticks_title,
	       (unsigned int)(rcu_dynticks_snap(rdtp) & 0xfff), rdtp->dynticks_nesting,
	       (unsigned long)rdtp->dynticks_nmi_nesting, rdp->softirq_snap,
	       kstat_softirqs_cpu(RCU_SOFTIRQ, cpu), (long)(READ_ONCE(rsp->n_force_qs) - rsp->n_force_qs_gpstart),
	       fast_no_hz);
}

static unsigned long rcu_total_cbs(void)
{
	int cpu;
	unsigned long totqlen = 0;

	for_each_possible_cpu(cpu)
		totqlen += (unsigned long)rcu_get_n_cbs_cpu(cpu);
	return totqlen;
}

static void print_other_cpu_stall(struct rcu_state *rsp, unsigned long gp_seq)
	__no_thread_safety_analysis /* lock per leaf */
{
	int cpu;
	unsigned long flags;
	unsigned long gpa;
	unsigned long j;
	int ndetected = 0;
	struct rcu_node *rnp = rcu_get_root(rsp);

	rcu_stall_kick_kthreads(rsp);
	if (rcu_cpu_stall_suppress)
		return;
	pr_err("INFO: %s detected stalls on CPUs/tasks:\n", rsp->name);
	rcu_for_each_leaf_node(rsp, rnp) {
		raw_spin_lock_irqsave(&rnp->lock, flags);
		if (rnp->qsmask != 0) {
			for_each_leaf_node_possible_cpu(rnp, cpu) {
				if (rnp->qsmask & leaf_node_cpu_bit(rnp, cpu)) {
					print_cpu_stall_info(rsp, cpu);
					ndetected++;
				}
			}
		}
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
	}
	pr_err("\t(detected by %d, t=%ld jiffies, g=%ld, q=%lu)\n", smp_processor_id(),
	       (long)(jiffies - rsp->gp_start), (long)rsp->gp_seq, rcu_total_cbs());
	if (ndetected) {
		rcu_dump_cpu_stacks(rsp);
	} else {
		if (READ_ONCE(rsp->gp_seq) != gp_seq) {
			pr_err("INFO: Stall ended before state dump start\n");
		} else {
			j = jiffies;
			gpa = READ_ONCE(rsp->gp_activity);
			pr_err("All QSes seen, last %s kthread activity %ld (%ld-%ld), jiffies_till_next_fqs=%ld, root ->qsmask %#lx\n",
			       rsp->name, (long)(j - gpa), (long)j, (long)gpa, (long)jiffies_till_next_fqs,
			       rcu_get_root(rsp)->qsmask);
			sched_show_task(current);
		}
	}
	if (ULONG_CMP_GE(jiffies, READ_ONCE(rsp->jiffies_stall)))
		WRITE_ONCE(rsp->jiffies_stall, jiffies + 3 * (unsigned long)rcu_jiffies_till_stall_check() + 3);
	rcu_check_gp_kthread_starvation(rsp);
	panic_on_rcu_stall();
	force_quiescent_state(rsp);
}

static void print_cpu_stall(struct rcu_state *rsp)
{
	unsigned long flags;
	struct rcu_data *rdp = this_cpu_ptr(rsp->rda);
	struct rcu_node *rnp = rcu_get_root(rsp);

	rcu_stall_kick_kthreads(rsp);
	if (rcu_cpu_stall_suppress)
		return;
	pr_err("INFO: %s self-detected stall on CPU\n", rsp->name);
	raw_spin_lock_irqsave(&rdp->mynode->lock, flags);
	print_cpu_stall_info(rsp, smp_processor_id());
	raw_spin_unlock_irqrestore(&rdp->mynode->lock, flags);
	pr_err("\t (t=%lu jiffies g=%ld q=%lu)\n", jiffies - rsp->gp_start, (long)rsp->gp_seq, rcu_total_cbs());
	rcu_check_gp_kthread_starvation(rsp);
	rcu_dump_cpu_stacks(rsp);
	raw_spin_lock_irqsave(&rnp->lock, flags);
	if (ULONG_CMP_GE(jiffies, READ_ONCE(rsp->jiffies_stall)))
		WRITE_ONCE(rsp->jiffies_stall, jiffies + 3 * (unsigned long)rcu_jiffies_till_stall_check() + 3);
	raw_spin_unlock_irqrestore(&rnp->lock, flags);
	panic_on_rcu_stall();
	resched_cpu(smp_processor_id());
}

void check_cpu_stall(struct rcu_state *rsp, struct rcu_data *rdp)
{
	unsigned long gs1;
	unsigned long gs2;
	unsigned long gps;
	unsigned long j;
	unsigned long jn;
	unsigned long js;
	struct rcu_node *rnp;

	if ((rcu_cpu_stall_suppress && !rcu_kick_kthreads) || !rcu_gp_in_progress(rsp))
		return;
	rcu_stall_kick_kthreads(rsp);
	j = jiffies;
	gs1 = READ_ONCE(rsp->gp_seq);
	smp_rmb(); /* gp_seq before jiffies_stall */
	js = READ_ONCE(rsp->jiffies_stall);
	smp_rmb(); /* jiffies_stall before gp_start */
	gps = READ_ONCE(rsp->gp_start);
	smp_rmb(); /* gp_start before the second gp_seq */
	gs2 = READ_ONCE(rsp->gp_seq);
	if (gs1 != gs2 || ULONG_CMP_LT(j, js) || ULONG_CMP_GE(gps, js))
		return; /* no stall, or a grace period ended meanwhile */
	rnp = rdp->mynode;
	jn = jiffies + 3 * (unsigned long)rcu_jiffies_till_stall_check() + 3;
	if (rcu_gp_in_progress(rsp) && (READ_ONCE(rnp->qsmask) & rdp->grpmask) &&
	    cmpxchg(&rsp->jiffies_stall, js, jn) == js) {
		print_cpu_stall(rsp);
	} else if (rcu_gp_in_progress(rsp) && ULONG_CMP_GE(j, js + 2) && cmpxchg(&rsp->jiffies_stall, js, jn) == js) {
		print_other_cpu_stall(rsp, gs2);
	}
}

void show_rcu_gp_kthreads(void)
{
	int cpu;
	struct rcu_data *rdp;
	struct rcu_node *rnp;
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp) {
		pr_info("%s: wait state: %d ->state: %#lx\n", rsp->name, rsp->gp_state,
			rsp->gp_kthread ? (unsigned long)rsp->gp_kthread->state : ~0UL);
		rcu_for_each_node_breadth_first(rsp, rnp) {
			if (ULONG_CMP_GE(rsp->gp_seq, rnp->gp_seq_needed))
				continue;
			pr_info("\trcu_node %d:%d ->gp_seq %lu ->gp_seq_needed %lu\n", rnp->grplo, rnp->grphi,
				rnp->gp_seq, rnp->gp_seq_needed);
			if (!rcu_is_leaf_node(rnp))
				continue;
			for_each_leaf_node_possible_cpu(rnp, cpu) {
				rdp = per_cpu_ptr(rsp->rda, cpu);
				if (rdp->gpwrap || ULONG_CMP_GE(rsp->gp_seq, rdp->gp_seq_needed))
					continue;
				pr_info("\tcpu %d ->gp_seq_needed %lu\n", cpu, rdp->gp_seq_needed);
			}
		}
	}
}
EXPORT_SYMBOL_GPL(show_rcu_gp_kthreads);

} /* extern "C" */
