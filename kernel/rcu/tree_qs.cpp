// SPDX-License-Identifier: GPL-2.0
/*
 * Quiescent states: the per-CPU dynticks counter that records extended
 * quiescent states (idle, and the interrupts taken there), the reports
 * from context switches, voluntary rescheduling points and the tick, and
 * the grace-period thread's tests for CPUs that do not report.
 */
#define pr_fmt(fmt) "rcu: " fmt

#include <norva/bug.h>
#include <norva/export.h>
#include <norva/hardirq.h>
#include <norva/interrupt.h>
#include <norva/jiffies.h>
#include <norva/printk.h>
#include <norva/sched.h>

#include "tree.h"

extern "C" {

DEFINE_PER_CPU(struct rcu_dynticks, rcu_dynticks) = {
	.dynticks_nesting = 1,
	.dynticks_nmi_nesting = DYNTICK_IRQ_NONIDLE,
	.dynticks = ATOMIC_INIT(RCU_DYNTICK_CTRL_CTR),
};

/* Enter an extended quiescent state: everything before is seen before a remote snapshot sees it. */
static void rcu_dynticks_eqs_enter(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);
	int seq;

	seq = atomic_add_return(RCU_DYNTICK_CTRL_CTR, &rdtp->dynticks);
	WARN_ON_ONCE(seq & RCU_DYNTICK_CTRL_CTR);
}

static void rcu_dynticks_eqs_exit(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);
	int seq;

	seq = atomic_add_return(RCU_DYNTICK_CTRL_CTR, &rdtp->dynticks);
	WARN_ON_ONCE(!(seq & RCU_DYNTICK_CTRL_CTR));
	if (seq & RCU_DYNTICK_CTRL_MASK) {
		(void)atomic_fetch_andnot(RCU_DYNTICK_CTRL_MASK, &rdtp->dynticks);
		smp_mb__after_atomic(); /* the request is cleared before what follows */
	}
}

static bool rcu_dynticks_curr_cpu_in_eqs(void)
{
	return !(atomic_read(&this_cpu_ptr(&rcu_dynticks)->dynticks) & RCU_DYNTICK_CTRL_CTR);
}

int rcu_dynticks_snap(struct rcu_dynticks *rdtp)
{
	int snap = atomic_add_return(0, &rdtp->dynticks);

	return snap & ~RCU_DYNTICK_CTRL_MASK;
}

bool rcu_dynticks_in_eqs(int snap)
{
	return !(snap & RCU_DYNTICK_CTRL_CTR);
}

bool rcu_dynticks_in_eqs_since(struct rcu_dynticks *rdtp, int snap)
{
	return snap != rcu_dynticks_snap(rdtp);
}

bool rcu_eqs_special_set(int cpu)
{
	int old;
	int nw;
	struct rcu_dynticks *rdtp = &per_cpu(rcu_dynticks, cpu);

	do {
		old = atomic_read(&rdtp->dynticks);
		if (old & RCU_DYNTICK_CTRL_CTR)
			return false;
		nw = old | RCU_DYNTICK_CTRL_MASK;
	} while (atomic_cmpxchg(&rdtp->dynticks, old, nw) != old);
	return true;
}

bool rcu_is_watching(void)
{
	return !rcu_dynticks_curr_cpu_in_eqs();
}
EXPORT_SYMBOL_GPL(rcu_is_watching);

void rcu_momentary_dyntick_idle(void)
{
	int special;

	raw_cpu_write(rcu_dynticks.rcu_need_heavy_qs, false);
	special = atomic_add_return(2 * RCU_DYNTICK_CTRL_CTR, &this_cpu_ptr(&rcu_dynticks)->dynticks);
	WARN_ON_ONCE(!(special & RCU_DYNTICK_CTRL_CTR));
}

void rcu_idle_enter(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	WARN_ON_ONCE(!irqs_disabled());
	WRITE_ONCE(rdtp->dynticks_nmi_nesting, 0);
	if (rdtp->dynticks_nesting != 1) {
		rdtp->dynticks_nesting--;
		return;
	}
	WRITE_ONCE(rdtp->dynticks_nesting, 0);
	rcu_dynticks_eqs_enter();
}

void rcu_idle_exit(void)
{
	unsigned long flags;
	struct rcu_dynticks *rdtp;

	local_irq_save(flags);
	rdtp = this_cpu_ptr(&rcu_dynticks);
	if (rdtp->dynticks_nesting) {
		rdtp->dynticks_nesting++;
	} else {
		rcu_dynticks_eqs_exit();
		WRITE_ONCE(rdtp->dynticks_nesting, 1);
		WRITE_ONCE(rdtp->dynticks_nmi_nesting, DYNTICK_IRQ_NONIDLE);
	}
	local_irq_restore(flags);
}

void rcu_nmi_enter(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);
	long incby = 2;

	WARN_ON_ONCE(rdtp->dynticks_nmi_nesting < 0);
	if (rcu_dynticks_curr_cpu_in_eqs()) {
		rcu_dynticks_eqs_exit();
		incby = 1;
	}
	WRITE_ONCE(rdtp->dynticks_nmi_nesting, rdtp->dynticks_nmi_nesting + incby);
}

void rcu_nmi_exit(void)
{
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	WARN_ON_ONCE(rdtp->dynticks_nmi_nesting <= 0);
	WARN_ON_ONCE(rcu_dynticks_curr_cpu_in_eqs());
	if (rdtp->dynticks_nmi_nesting != 1) {
		WRITE_ONCE(rdtp->dynticks_nmi_nesting, rdtp->dynticks_nmi_nesting - 2);
		return;
	}
	/* The handler had interrupted the idle state, which resumes. */
	WRITE_ONCE(rdtp->dynticks_nmi_nesting, 0);
	rcu_dynticks_eqs_enter();
}

void rcu_irq_enter(void) { rcu_nmi_enter(); }
void rcu_irq_exit(void) { rcu_nmi_exit(); }

void rcu_irq_enter_irqson(void)
{
	unsigned long flags;

	local_irq_save(flags);
	rcu_irq_enter();
	local_irq_restore(flags);
}

void rcu_irq_exit_irqson(void)
{
	unsigned long flags;

	local_irq_save(flags);
	rcu_irq_exit();
	local_irq_restore(flags);
}

/* The tick or an interrupt came from the idle loop, not from a task. */
bool rcu_is_cpu_rrupt_from_idle(void)
{
	return __this_cpu_read(rcu_dynticks.dynticks_nesting) <= 0 &&
	       __this_cpu_read(rcu_dynticks.dynticks_nmi_nesting) <= 1;
}

void rcu_sched_qs(void)
{
	struct rcu_data *rdp = this_cpu_ptr(&rcu_sched_data);

	if (!rdp->cpu_no_qs.s)
		return;
	rdp->cpu_no_qs.b.norm = false;
	if (!rdp->cpu_no_qs.b.exp)
		return;
	rdp->cpu_no_qs.b.exp = false;
	rcu_report_exp_cpu_mult(&rcu_sched_state, rdp->mynode, rdp->grpmask, true);
}

void rcu_bh_qs(void)
{
	struct rcu_data *rdp = this_cpu_ptr(&rcu_bh_data);

	if (rdp->cpu_no_qs.s)
		rdp->cpu_no_qs.b.norm = false;
}

void rcu_note_context_switch(bool preempt)
{
	unsigned long flags;
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	(void)preempt;
	rcu_sched_qs();
	if (!smp_load_acquire(&rdtp->rcu_urgent_qs))
		return;
	local_irq_save(flags);
	WRITE_ONCE(rdtp->rcu_urgent_qs, false);
	if (unlikely(READ_ONCE(rdtp->rcu_need_heavy_qs)))
		rcu_momentary_dyntick_idle();
	rdtp->rcu_qs_ctr++;
	local_irq_restore(flags);
}
EXPORT_SYMBOL_GPL(rcu_note_context_switch);

void rcu_all_qs(void)
{
	unsigned long flags;
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	if (!READ_ONCE(rdtp->rcu_urgent_qs))
		return;
	if (!smp_load_acquire(&rdtp->rcu_urgent_qs))
		return;
	local_irq_save(flags);
	WRITE_ONCE(rdtp->rcu_urgent_qs, false);
	if (unlikely(READ_ONCE(rdtp->rcu_need_heavy_qs)))
		rcu_momentary_dyntick_idle();
	if (this_cpu_ptr(&rcu_sched_data)->cpu_no_qs.b.exp)
		rcu_sched_qs();
	rdtp->rcu_qs_ctr++;
	local_irq_restore(flags);
}
EXPORT_SYMBOL_GPL(rcu_all_qs);

void rcu_request_urgent_qs_task(struct task_struct *t)
{
	int cpu = task_cpu(t);

	if (!task_curr(t))
		return;
	smp_store_release(&per_cpu(rcu_dynticks, cpu).rcu_urgent_qs, true);
}

/* Work for this CPU's softirq in flavour rsp: a report, callbacks, or a change of grace period. */
static int rcu_pending_one(struct rcu_state *rsp, struct rcu_data *rdp)
{
	struct rcu_node *rnp = rdp->mynode;

	check_cpu_stall(rsp, rdp);
	if (rdp->core_needs_qs && !rdp->cpu_no_qs.b.norm)
		return 1;
	if (rcu_segcblist_ready_cbs(&rdp->cblist))
		return 1;
	if (!rcu_gp_in_progress(rsp) && rcu_segcblist_is_enabled(&rdp->cblist) &&
	    !rcu_segcblist_restempty(&rdp->cblist, RCU_NEXT_READY_TAIL))
		return 1;
	if (rcu_seq_current(&rnp->gp_seq) != rdp->gp_seq || unlikely(READ_ONCE(rdp->gpwrap)))
		return 1;
	return 0;
}

void rcu_check_callbacks(int user)
{
	struct rcu_state *rsp;
	struct rcu_dynticks *rdtp = this_cpu_ptr(&rcu_dynticks);

	for_each_rcu_flavor(rsp)
		this_cpu_ptr(rsp->rda)->ticks_this_gp++;
	if (user || rcu_is_cpu_rrupt_from_idle()) {
		rcu_sched_qs();
		rcu_bh_qs();
		rcu_all_qs();
	} else if (!in_softirq()) {
		rcu_bh_qs();
	}
	if (smp_load_acquire(&rdtp->rcu_urgent_qs)) {
		if (!user && !rcu_is_cpu_rrupt_from_idle())
			set_tsk_need_resched(current);
		WRITE_ONCE(rdtp->rcu_urgent_qs, false);
	}
	for_each_rcu_flavor(rsp) {
		if (rcu_pending_one(rsp, this_cpu_ptr(rsp->rda))) {
			invoke_rcu_core();
			break;
		}
	}
}

int rcu_needs_cpu(u64 basemono, u64 *nextevt)
{
	struct rcu_state *rsp;

	(void)basemono;
	*nextevt = (u64)S64_MAX;
	for_each_rcu_flavor(rsp)
		if (rcu_segcblist_n_cbs(&this_cpu_ptr(rsp->rda)->cblist))
			return 1;
	return 0;
}

/* First scan of a grace period: an idle CPU is quiescent now. */
int dyntick_save_progress_counter(struct rcu_data *rdp)
{
	rdp->dynticks_snap = rcu_dynticks_snap(rdp->dynticks);
	if (rcu_dynticks_in_eqs(rdp->dynticks_snap)) {
		rcu_gpnum_ovf(rdp->mynode, rdp);
		return 1;
	}
	return 0;
}

static void rcu_iw_handler(struct irq_work *iwp)
{
	struct rcu_data *rdp = container_of(iwp, struct rcu_data, rcu_iw);
	struct rcu_node *rnp = rdp->mynode;

	raw_spin_lock(&rnp->lock);
	if (!WARN_ON_ONCE(!rdp->rcu_iw_pending)) {
		rdp->rcu_iw_gp_seq = rnp->gp_seq;
		rdp->rcu_iw_pending = false;
	}
	raw_spin_unlock(&rnp->lock);
}

/* Later scans: has the CPU passed a quiescent state, and if not, press it harder. */
int rcu_implicit_dynticks_qs(struct rcu_data *rdp)
{
	unsigned long jtsq = jiffies_till_sched_qs;
	struct rcu_state *rsp = rdp->rsp;
	struct rcu_node *rnp = rdp->mynode;
	struct rcu_dynticks *rdtp = rdp->dynticks;
	unsigned long now = jiffies;
	unsigned long start = rsp->gp_start;

	if (rcu_dynticks_in_eqs_since(rdtp, rdp->dynticks_snap)) {
		rdp->dynticks_fqs++;
		rcu_gpnum_ovf(rnp, rdp);
		return 1;
	}
	if (time_after(now, start + jtsq)) {
		if (READ_ONCE(rdtp->rcu_qs_ctr) != rdp->rcu_qs_ctr_snap && rdp->gp_seq == rnp->gp_seq &&
		    !rdp->gpwrap) {
			rcu_gpnum_ovf(rnp, rdp);
			return 1;
		}
		smp_store_release(&rdtp->rcu_urgent_qs, true);
	}
	if (!(rdp->grpmask & rcu_rnp_online_cpus(rnp)) && time_after(now, start + HZ)) {
		const char *fn = "rcu_implicit_dynticks_qs";
		struct rcu_node *rnp1;
		bool onl = !!(rdp->grpmask & rcu_rnp_online_cpus(rnp));

		WARN_ON(1);
		pr_info("%s: grp: %d-%d level: %d ->gp_seq %ld ->completedqs %ld\n", fn, rnp->grplo, rnp->grphi,
			rnp->level, (long)rnp->gp_seq, (long)rnp->completedqs);
		for (rnp1 = rnp; rnp1; rnp1 = rnp1->parent)
			pr_info("%s: %d:%d ->qsmask %#lx ->qsmaskinit %#lx ->qsmaskinitnext %#lx ->rcu_gp_init_mask %#lx\n",
				fn, rnp1->grplo, rnp1->grphi, rnp1->qsmask, rnp1->qsmaskinit, rnp1->qsmaskinitnext,
				rnp1->rcu_gp_init_mask);
		pr_info("%s %d: %c online: %ld(%d) offline: %ld(%d)\n", fn, rdp->cpu, onl ? 'o' : '.',
			(long)rdp->rcu_onl_gp_seq, rdp->rcu_onl_gp_flags, (long)rdp->rcu_ofl_gp_seq,
			rdp->rcu_ofl_gp_flags);
		return 1; /* an offline CPU cannot hold up the grace period */
	}
	if (!READ_ONCE(rdtp->rcu_need_heavy_qs) &&
	    (time_after(now, start + jtsq) || time_after(now, rsp->jiffies_resched))) {
		WRITE_ONCE(rdtp->rcu_need_heavy_qs, true);
		smp_store_release(&rdtp->rcu_urgent_qs, true);
		rsp->jiffies_resched += jtsq;
	}
	if (now - start > (unsigned long)rcu_jiffies_till_stall_check() / 2) {
		resched_cpu(rdp->cpu);
		if (!rdp->rcu_iw_pending && rdp->rcu_iw_gp_seq != rnp->gp_seq && (rnp->ffmask & rdp->grpmask)) {
			init_irq_work(&rdp->rcu_iw, rcu_iw_handler);
			rdp->rcu_iw_pending = true;
			rdp->rcu_iw_gp_seq = rnp->gp_seq;
			(void)irq_work_queue_on(&rdp->rcu_iw, rdp->cpu);
		}
	}
	return 0;
}

} /* extern "C" */
