// SPDX-License-Identifier: GPL-2.0
/*
 * Expedited grace periods of the sched flavour: every online CPU that is
 * not idle is interrupted (interrupt work sent to it) and asked for a
 * quiescent state, instead of waiting for the grace-period thread's scans.
 * They have their own sequence number, masks and wait queues.
 */
#define pr_fmt(fmt) "rcu: " fmt

#include <norva/bug.h>
#include <norva/export.h>
#include <norva/jiffies.h>
#include <norva/panic.h>
#include <norva/printk.h>
#include <norva/sched.h>

#include <norva/rcupdate_wait.h>

#include "rcu_wait.h"
#include "tree.h"

extern "C" {

static void rcu_exp_gp_seq_start(struct rcu_state *rsp) { rcu_seq_start(&rsp->expedited_sequence); }

static void rcu_exp_gp_seq_end(struct rcu_state *rsp)
{
	rcu_seq_end(&rsp->expedited_sequence);
	smp_mb(); /* the end is seen before the waiters are woken */
}

static unsigned long rcu_exp_gp_seq_snap(struct rcu_state *rsp)
{
	smp_mb(); /* the caller's updates come before the snapshot */
	return rcu_seq_snap(&rsp->expedited_sequence);
}

static bool rcu_exp_gp_seq_done(struct rcu_state *rsp, unsigned long s)
{
	return rcu_seq_done(&rsp->expedited_sequence, s);
}

unsigned long rcu_exp_batches_completed(void) { return rcu_sched_state.expedited_sequence; }
EXPORT_SYMBOL_GPL(rcu_exp_batches_completed);
unsigned long rcu_exp_batches_completed_sched(void) { return rcu_sched_state.expedited_sequence; }
EXPORT_SYMBOL_GPL(rcu_exp_batches_completed_sched);

/* CPUs that came online since the last expedited grace period join the initial masks. */
static void sync_exp_reset_tree_hotplug(struct rcu_state *rsp)
{
	bool done;
	unsigned long flags;
	unsigned long mask;
	unsigned long oldmask;
	int ncpus = smp_load_acquire(&rsp->ncpus);
	struct rcu_node *rnp;
	struct rcu_node *rnp_up;

	if (likely(ncpus == rsp->ncpus_snap))
		return;
	rsp->ncpus_snap = ncpus;
	rcu_for_each_leaf_node(rsp, rnp) {
		raw_spin_lock_irqsave(&rnp->lock, flags);
		if (rnp->expmaskinit == rnp->expmaskinitnext) {
			raw_spin_unlock_irqrestore(&rnp->lock, flags);
			continue;
		}
		oldmask = rnp->expmaskinit;
		rnp->expmaskinit = rnp->expmaskinitnext;
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
		if (oldmask)
			continue;
		mask = rnp->grpmask;
		rnp_up = rnp->parent;
		done = false;
		while (rnp_up) {
			raw_spin_lock_irqsave(&rnp_up->lock, flags);
			if (rnp_up->expmaskinit)
				done = true;
			rnp_up->expmaskinit |= mask;
			raw_spin_unlock_irqrestore(&rnp_up->lock, flags);
			if (done)
				break;
			mask = rnp_up->grpmask;
			rnp_up = rnp_up->parent;
		}
	}
}

static void sync_exp_reset_tree(struct rcu_state *rsp)
{
	unsigned long flags;
	struct rcu_node *rnp;

	sync_exp_reset_tree_hotplug(rsp);
	rcu_for_each_node_breadth_first(rsp, rnp) {
		raw_spin_lock_irqsave(&rnp->lock, flags);
		WARN_ON_ONCE(rnp->expmask);
		rnp->expmask = rnp->expmaskinit;
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
	}
}

static bool sync_rcu_preempt_exp_done(struct rcu_node *rnp) { return READ_ONCE(rnp->expmask) == 0; }

static bool sync_rcu_preempt_exp_done_unlocked(struct rcu_node *rnp)
{
	unsigned long flags;
	bool ret;

	raw_spin_lock_irqsave(&rnp->lock, flags);
	ret = sync_rcu_preempt_exp_done(rnp);
	raw_spin_unlock_irqrestore(&rnp->lock, flags);
	return ret;
}

void rcu_report_exp_cpu_mult(struct rcu_state *rsp, struct rcu_node *rnp, unsigned long mask, bool wake)
	__no_thread_safety_analysis /* climbs hand over hand */
{
	unsigned long flags;

	raw_spin_lock_irqsave(&rnp->lock, flags);
	if (!(rnp->expmask & mask)) {
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
		return;
	}
	rnp->expmask &= ~mask;
	for (;;) {
		if (!sync_rcu_preempt_exp_done(rnp)) {
			raw_spin_unlock_irqrestore(&rnp->lock, flags);
			return;
		}
		if (!rnp->parent) {
			raw_spin_unlock_irqrestore(&rnp->lock, flags);
			if (wake) {
				smp_mb(); /* the report is seen before the waiter wakes */
				swake_up_one(&rsp->expedited_wq);
			}
			return;
		}
		mask = rnp->grpmask;
		raw_spin_unlock(&rnp->lock);
		rnp = rnp->parent;
		raw_spin_lock(&rnp->lock);
		WARN_ON_ONCE(!(rnp->expmask & mask));
		rnp->expmask &= ~mask;
	}
}

/* Take exp_mutex for grace period s unless others already did the work; true when done. */
static bool exp_funnel_lock(struct rcu_state *rsp, unsigned long s)
	__no_thread_safety_analysis /* returns false holding exp_mutex */
{
	struct rcu_data *rdp = per_cpu_ptr(rsp->rda, raw_smp_processor_id());
	struct rcu_node *rnp = rdp->mynode;
	struct rcu_node *rnp_root = rcu_get_root(rsp);

	if (ULONG_CMP_LT(READ_ONCE(rnp->exp_seq_rq), s) &&
	    (rnp == rnp_root || ULONG_CMP_LT(READ_ONCE(rnp_root->exp_seq_rq), s)) &&
	    mutex_trylock(&rsp->exp_mutex))
		goto fastpath;
	for (; rnp; rnp = rnp->parent) {
		if (rcu_exp_gp_seq_done(rsp, s)) {
			smp_mb(); /* the other grace period is ordered before our return */
			return true;
		}
		spin_lock(&rnp->exp_lock);
		if (ULONG_CMP_GE(rnp->exp_seq_rq, s)) {
			/* Someone is already driving a grace period that covers s. */
			spin_unlock(&rnp->exp_lock);
			(void)rcu_swait_event(&rnp->exp_wq[rcu_seq_ctr(s) & 0x3], ST_DEEP, MAX_SCHEDULE_TIMEOUT, false,
					      [rsp, s] { return rcu_exp_gp_seq_done(rsp, s); });
			return true;
		}
		rnp->exp_seq_rq = s;
		spin_unlock(&rnp->exp_lock);
	}
	mutex_lock(&rsp->exp_mutex);
fastpath:
	if (rcu_exp_gp_seq_done(rsp, s)) {
		smp_mb(); /* as above */
		mutex_unlock(&rsp->exp_mutex);
		return true;
	}
	rcu_exp_gp_seq_start(rsp);
	return false;
}

static void sync_exp_iw(struct irq_work *iw)
{
	struct rcu_data *rdp = container_of(iw, struct rcu_data, exp_iw);

	sync_sched_exp_handler(rdp->rsp);
}

/* Send the handler to a CPU; false when it cannot take it now. */
static bool rcu_exp_send(int cpu, struct rcu_state *rsp)
{
	struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);

	if (!cpu_online(cpu))
		return false;
	init_irq_work(&rdp->exp_iw, sync_exp_iw);
	return irq_work_queue_on(&rdp->exp_iw, cpu);
}

static void sync_rcu_exp_select_node_cpus(struct rcu_state *rsp, struct rcu_node *rnp)
{
	int cpu;
	unsigned long flags;
	unsigned long mask_ofl_test;
	unsigned long mask_ofl_ipi;

	raw_spin_lock_irqsave(&rnp->lock, flags);
	mask_ofl_test = 0;
	for_each_leaf_node_possible_cpu(rnp, cpu) {
		unsigned long mask = leaf_node_cpu_bit(rnp, cpu);
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
		struct rcu_dynticks *rdtp = per_cpu_ptr(&rcu_dynticks, cpu);
		int snap;

		if (!(rnp->expmask & mask))
			continue;
		if (raw_smp_processor_id() == cpu || !(rnp->qsmaskinitnext & mask)) {
			mask_ofl_test |= mask;
		} else {
			snap = rcu_dynticks_snap(rdtp);
			if (rcu_dynticks_in_eqs(snap))
				mask_ofl_test |= mask;
			else
				rdp->exp_dynticks_snap = snap;
		}
	}
	mask_ofl_ipi = rnp->expmask & ~mask_ofl_test;
	raw_spin_unlock_irqrestore(&rnp->lock, flags);

	for_each_leaf_node_possible_cpu(rnp, cpu) {
		unsigned long mask = leaf_node_cpu_bit(rnp, cpu);
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);

		if (!(mask_ofl_ipi & mask))
			continue;
	retry_ipi:
		if (rcu_dynticks_in_eqs_since(rdp->dynticks, rdp->exp_dynticks_snap)) {
			mask_ofl_test |= mask;
			mask_ofl_ipi &= ~mask;
			continue;
		}
		if (rcu_exp_send(cpu, rsp)) {
			mask_ofl_ipi &= ~mask;
			continue;
		}
		/* A race with CPU hotplug, or the previous request not yet run. */
		raw_spin_lock_irqsave(&rnp->lock, flags);
		if ((rnp->qsmaskinitnext & mask) && (rnp->expmask & mask)) {
			raw_spin_unlock_irqrestore(&rnp->lock, flags);
			schedule_timeout_uninterruptible(1);
			goto retry_ipi;
		}
		if (!(rnp->expmask & mask))
			mask_ofl_ipi &= ~mask;
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
	}
	mask_ofl_test |= mask_ofl_ipi; /* CPUs that went offline meanwhile */
	if (mask_ofl_test)
		rcu_report_exp_cpu_mult(rsp, rnp, mask_ofl_test, false);
}

static void sync_rcu_exp_select_cpus(struct rcu_state *rsp)
{
	struct rcu_node *rnp;

	sync_exp_reset_tree(rsp);
	/* One leaf: the selection runs here, in the driver's context. */
	rcu_for_each_leaf_node(rsp, rnp) {
		rnp->exp_need_flush = false;
		if (!READ_ONCE(rnp->expmask))
			continue;
		sync_rcu_exp_select_node_cpus(rsp, rnp);
	}
}

static void synchronize_sched_expedited_wait(struct rcu_state *rsp)
{
	int cpu;
	unsigned long jiffies_stall;
	unsigned long jiffies_start;
	unsigned long mask;
	int ndetected;
	struct rcu_node *rnp;
	struct rcu_node *rnp_root = rcu_get_root(rsp);
	long ret;

	jiffies_stall = (unsigned long)rcu_jiffies_till_stall_check();
	jiffies_start = jiffies;
	for (;;) {
		ret = rcu_swait_event(&rsp->expedited_wq, ST_DEEP, (long)jiffies_stall, false,
				      [rnp_root] { return sync_rcu_preempt_exp_done_unlocked(rnp_root); });
		if (ret > 0 || sync_rcu_preempt_exp_done_unlocked(rnp_root))
			return;
		WARN_ON(ret < 0);
		if (rcu_cpu_stall_suppress)
			continue;
		panic_on_rcu_stall();
		pr_err("INFO: %s detected expedited stalls on CPUs/tasks: {", rsp->name);
		ndetected = 0;
		rcu_for_each_leaf_node(rsp, rnp) {
			for_each_leaf_node_possible_cpu(rnp, cpu) {
				mask = leaf_node_cpu_bit(rnp, cpu);
				if (!(READ_ONCE(rnp->expmask) & mask))
					continue;
				ndetected++;
				pr_cont(" %d-%c%c%c", cpu, "O."[!!cpu_online(cpu)], "o."[!!(rnp->expmaskinit & mask)],
					"N."[!!(rnp->expmaskinitnext & mask)]);
			}
		}
		pr_cont(" } %lu jiffies s: %lu root: %#lx/%c\n", jiffies - jiffies_start, rsp->expedited_sequence,
			READ_ONCE(rnp_root->expmask), '.');
		if (ndetected) {
			pr_err("blocking rcu_node structures:");
			rcu_for_each_node_breadth_first(rsp, rnp) {
				if (rnp == rnp_root || sync_rcu_preempt_exp_done_unlocked(rnp))
					continue;
				pr_cont(" l=%u:%d-%d:%#lx/%c", rnp->level, rnp->grplo, rnp->grphi,
					READ_ONCE(rnp->expmask), '.');
			}
			pr_cont("\n");
		}
		rcu_for_each_leaf_node(rsp, rnp) {
			for_each_leaf_node_possible_cpu(rnp, cpu) {
				mask = leaf_node_cpu_bit(rnp, cpu);
				if (!(READ_ONCE(rnp->expmask) & mask))
					continue;
				dump_cpu_task(cpu);
			}
		}
		jiffies_stall = 3 * (unsigned long)rcu_jiffies_till_stall_check() + 3;
	}
}

static void rcu_exp_wait_wake(struct rcu_state *rsp, unsigned long s)
{
	struct rcu_node *rnp;

	synchronize_sched_expedited_wait(rsp);
	rcu_exp_gp_seq_end(rsp);
	mutex_lock(&rsp->exp_wake_mutex);
	rcu_for_each_node_breadth_first(rsp, rnp) {
		if (ULONG_CMP_LT(READ_ONCE(rnp->exp_seq_rq), s)) {
			spin_lock(&rnp->exp_lock);
			if (ULONG_CMP_LT(rnp->exp_seq_rq, s))
				rnp->exp_seq_rq = s;
			spin_unlock(&rnp->exp_lock);
		}
		smp_mb(); /* the end of the grace period is seen before the wake-up */
		swake_up_all(&rnp->exp_wq[rcu_seq_ctr(s) & 0x3]);
	}
	mutex_unlock(&rsp->exp_wake_mutex);
}

static void rcu_exp_sel_wait_wake(struct rcu_state *rsp, unsigned long s)
{
	sync_rcu_exp_select_cpus(rsp);
	rcu_exp_wait_wake(rsp, s);
}

static void wait_rcu_exp_gp(struct work_struct *wp)
{
	struct rcu_exp_work *rewp = container_of(wp, struct rcu_exp_work, rew_work);

	rcu_exp_sel_wait_wake(rewp->rew_rsp, rewp->rew_s);
}

static void _synchronize_rcu_expedited(struct rcu_state *rsp, void (*func)(void *info))
	__no_thread_safety_analysis /* exp_mutex comes from the funnel */
{
	struct rcu_data *rdp;
	struct rcu_exp_work rew;
	struct rcu_node *rnp;
	unsigned long s;

	if (rcu_gp_is_normal()) {
		call_rcu_func_t crf = rsp->call;
		struct rcu_synchronize rs;

		__wait_rcu_gp(false, 1, &crf, &rs);
		return;
	}
	s = rcu_exp_gp_seq_snap(rsp);
	if (exp_funnel_lock(rsp, s))
		return;
	if (rcu_scheduler_active == RCU_SCHEDULER_INIT || !rcu_gp_wq) {
		/* Early boot: no workqueues yet, the caller does the work. */
		rcu_exp_sel_wait_wake(rsp, s);
	} else {
		rew.rew_func = func;
		rew.rew_rsp = rsp;
		rew.rew_s = s;
		INIT_WORK(&rew.rew_work, wait_rcu_exp_gp);
		(void)queue_work(rcu_gp_wq, &rew.rew_work);
	}
	rdp = per_cpu_ptr(rsp->rda, raw_smp_processor_id());
	rnp = rcu_get_root(rsp);
	cond_resched();
	(void)rcu_swait_event(&rnp->exp_wq[rcu_seq_ctr(s) & 0x3], ST_DEEP, MAX_SCHEDULE_TIMEOUT, false,
			      [rsp, s] { return rcu_exp_gp_seq_done(rsp, s); });
	(void)rdp;
	if (!(rcu_scheduler_active == RCU_SCHEDULER_INIT || !rcu_gp_wq))
		flush_work(&rew.rew_work); /* the work item lives on this stack */
	smp_mb(); /* the grace period is ordered before the caller's later accesses */
	mutex_unlock(&rsp->exp_mutex);
}

/* On an interrupted CPU: report at once from idle, else ask for a quiescent state soon. */
void sync_sched_exp_handler(void *data)
{
	struct rcu_data *rdp;
	struct rcu_node *rnp;
	struct rcu_state *rsp = (struct rcu_state *)data;

	rdp = this_cpu_ptr(rsp->rda);
	rnp = rdp->mynode;
	if (!(READ_ONCE(rnp->expmask) & rdp->grpmask) || __this_cpu_read(rcu_sched_data.cpu_no_qs.b.exp))
		return;
	if (rcu_is_cpu_rrupt_from_idle()) {
		rcu_report_exp_cpu_mult(&rcu_sched_state, rnp, rdp->grpmask, true);
		return;
	}
	__this_cpu_write(rcu_sched_data.cpu_no_qs.b.exp, true);
	smp_store_release(this_cpu_ptr(&rcu_dynticks.rcu_urgent_qs), true);
	resched_cpu(smp_processor_id());
}

void synchronize_sched_expedited(void)
{
	if (num_online_cpus() <= 1) {
		cond_resched();
		return;
	}
	_synchronize_rcu_expedited(&rcu_sched_state, sync_sched_exp_handler);
}
EXPORT_SYMBOL_GPL(synchronize_sched_expedited);

void synchronize_rcu_expedited(void) { synchronize_sched_expedited(); }
EXPORT_SYMBOL_GPL(synchronize_rcu_expedited);

} /* extern "C" */
