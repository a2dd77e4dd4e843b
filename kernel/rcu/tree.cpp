// SPDX-License-Identifier: GPL-2.0
/*
 * Tree RCU: the flavours' state, the grace-period thread that starts,
 * drives and ends grace periods, the propagation of quiescent states up
 * the node tree, and the requests for grace periods on behalf of queued
 * callbacks. Everything else only records requests and quiescent states
 * here and wakes the thread.
 */
#define pr_fmt(fmt) "rcu: " fmt

#include <norva/bug.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/jiffies.h>
#include <norva/kernel_stat.h>
#include <norva/kthread.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/rt.h>
#include <norva/sched/signal.h>

#include "rcu_wait.h"
#include "tree.h"

extern "C" {

const char *const gp_state_names[] = {
	"RCU_GP_IDLE", "RCU_GP_WAIT_GPS", "RCU_GP_DONE_GPS", "RCU_GP_ONOFF", "RCU_GP_INIT",
	"RCU_GP_WAIT_FQS", "RCU_GP_DOING_FQS", "RCU_GP_CLEANUP", "RCU_GP_CLEANED",
};

LIST_HEAD(rcu_struct_flavors);

DEFINE_PER_CPU(struct rcu_data, rcu_sched_data);
DEFINE_PER_CPU(struct rcu_data, rcu_bh_data);
DEFINE_PER_CPU(int, rcu_cpu_started);

#define RCU_STATE_INITIALIZER(sname, sabbr, cr)                                   \
	{                                                                         \
		.level = { &sname##_state.node[0] }, .rda = &sname##_data, .call = cr, \
		.gp_seq = RCU_GP_SEQ_INIT,                                        \
		.gp_wq = __SWAIT_QUEUE_HEAD_INITIALIZER(sname##_state.gp_wq),     \
		.barrier_mutex = __MUTEX_INITIALIZER(sname##_state.barrier_mutex), \
		.exp_mutex = __MUTEX_INITIALIZER(sname##_state.exp_mutex),        \
		.exp_wake_mutex = __MUTEX_INITIALIZER(sname##_state.exp_wake_mutex), \
		.name = #sname, .abbr = sabbr,                                    \
		.ofl_lock = __SPIN_LOCK_UNLOCKED(sname##_state.ofl_lock),         \
	}

struct rcu_state rcu_sched_state = RCU_STATE_INITIALIZER(rcu_sched, 's', call_rcu_sched);
struct rcu_state rcu_bh_state = RCU_STATE_INITIALIZER(rcu_bh, 'b', call_rcu_bh);

int rcu_num_lvls = RCU_NUM_LVLS;
int num_rcu_lvl[] = { NUM_RCU_NODES };
int rcu_num_nodes = NUM_RCU_NODES;
int rcu_scheduler_fully_active;

/* Set per flavour when its grace-period thread should apply the debugging slow-downs. */
static void rcu_gp_slow(struct rcu_state *rsp, int delay)
{
	if (delay > 0 && !(rcu_seq_ctr(rsp->gp_seq) % (unsigned long)(rcu_num_nodes * 3 * delay)))
		schedule_timeout_uninterruptible(delay);
}

unsigned long rcu_get_gp_seq(void) { return READ_ONCE(rcu_sched_state.gp_seq); }
EXPORT_SYMBOL_GPL(rcu_get_gp_seq);
unsigned long rcu_sched_get_gp_seq(void) { return READ_ONCE(rcu_sched_state.gp_seq); }
EXPORT_SYMBOL_GPL(rcu_sched_get_gp_seq);
unsigned long rcu_bh_get_gp_seq(void) { return READ_ONCE(rcu_bh_state.gp_seq); }
EXPORT_SYMBOL_GPL(rcu_bh_get_gp_seq);
int rcu_get_gp_kthreads_prio(void) { return kthread_prio; }
EXPORT_SYMBOL_GPL(rcu_get_gp_kthreads_prio);

/* Test types of the torture tests: 0 and 2 mean sched, 1 bh. */
void rcutorture_get_gp_data(int test_type, int *flags, unsigned long *gp_seq)
{
	struct rcu_state *rsp;

	switch (test_type) {
	case 0:
	case 2:
		rsp = &rcu_sched_state;
		break;
	case 1:
		rsp = &rcu_bh_state;
		break;
	default:
		return;
	}
	*flags = READ_ONCE(rsp->gp_flags);
	*gp_seq = rcu_seq_current(&rsp->gp_seq);
}
EXPORT_SYMBOL_GPL(rcutorture_get_gp_data);

/* Wake the grace-period thread, unless it is the caller or has nothing to do. */
void rcu_gp_kthread_wake(struct rcu_state *rsp)
{
	if ((current == rsp->gp_kthread && !in_irq() && !in_serving_softirq()) || !READ_ONCE(rsp->gp_flags) ||
	    !rsp->gp_kthread)
		return;
	swake_up_one(&rsp->gp_wq);
}

/* A CPU that fell more than a quarter of the counter behind must resynchronise fully. */
void rcu_gpnum_ovf(struct rcu_node *rnp, struct rcu_data *rdp)
{
	if (ULONG_CMP_LT(rcu_seq_current(&rdp->gp_seq) + ULONG_MAX / 4, rnp->gp_seq))
		WRITE_ONCE(rdp->gpwrap, true);
	if (ULONG_CMP_LT(rdp->rcu_iw_gp_seq + ULONG_MAX / 4, rnp->gp_seq))
		rdp->rcu_iw_gp_seq = rnp->gp_seq + ULONG_MAX / 4;
}

/*
 * Record that grace period req is needed, walking from rnp to the root.
 * rnp's lock is held; the nodes above are taken in turn. True when the
 * grace-period thread must be woken.
 */
static bool rcu_start_this_gp(struct rcu_node *rnp_start, struct rcu_data *rdp, unsigned long req)
	__must_hold(rnp_start->lock) __no_thread_safety_analysis /* ancestors taken hand over hand */
{
	bool ret = false;
	struct rcu_state *rsp = rdp->rsp;
	struct rcu_node *rnp;

	for (rnp = rnp_start; 1; rnp = rnp->parent) {
		if (rnp != rnp_start)
			raw_spin_lock(&rnp->lock);
		if (ULONG_CMP_GE(rnp->gp_seq_needed, req) || rcu_seq_started(&rnp->gp_seq, req) ||
		    (rnp != rnp_start && rcu_seq_state(rcu_seq_current(&rnp->gp_seq))))
			goto unlock_out;
		rnp->gp_seq_needed = req;
		if (rcu_seq_state(rcu_seq_current(&rnp->gp_seq)))
			goto unlock_out; /* noticed at the end of the grace period in progress */
		if (rnp != rnp_start && rnp->parent)
			raw_spin_unlock(&rnp->lock);
		if (!rnp->parent)
			break;
	}
	/* At the root. */
	if (rcu_gp_in_progress(rsp))
		goto unlock_out;
	WRITE_ONCE(rsp->gp_flags, rsp->gp_flags | RCU_GP_FLAG_INIT);
	rsp->gp_req_activity = jiffies;
	if (rsp->gp_kthread)
		ret = true;
unlock_out:
	if (ULONG_CMP_LT(req, rnp->gp_seq_needed)) {
		rnp_start->gp_seq_needed = rnp->gp_seq_needed;
		rdp->gp_seq_needed = rnp->gp_seq_needed;
	}
	if (rnp != rnp_start)
		raw_spin_unlock(&rnp->lock);
	return ret;
}

bool rcu_accelerate_cbs(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp)
{
	unsigned long gp_seq_req;
	bool ret = false;

	if (!rcu_segcblist_pend_cbs(&rdp->cblist))
		return false;
	gp_seq_req = rcu_seq_snap(&rsp->gp_seq);
	if (rcu_segcblist_accelerate(&rdp->cblist, gp_seq_req))
		ret = rcu_start_this_gp(rnp, rdp, gp_seq_req);
	return ret;
}

void rcu_accelerate_cbs_unlocked(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp)
{
	unsigned long c = rcu_seq_snap(&rsp->gp_seq);
	bool needwake;

	if (!rdp->gpwrap && ULONG_CMP_GE(rdp->gp_seq_needed, c)) {
		/* An earlier request already covers these callbacks. */
		(void)rcu_segcblist_accelerate(&rdp->cblist, c);
		return;
	}
	raw_spin_lock(&rnp->lock);
	needwake = rcu_accelerate_cbs(rsp, rnp, rdp);
	raw_spin_unlock(&rnp->lock);
	if (needwake)
		rcu_gp_kthread_wake(rsp);
}

bool rcu_advance_cbs(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp)
{
	if (!rcu_segcblist_pend_cbs(&rdp->cblist))
		return false;
	rcu_segcblist_advance(&rdp->cblist, rnp->gp_seq);
	return rcu_accelerate_cbs(rsp, rnp, rdp);
}

bool __note_gp_changes(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp)
{
	bool ret;
	bool need_gp;

	if (rdp->gp_seq == rnp->gp_seq)
		return false;
	if (rcu_seq_completed_gp(rdp->gp_seq, rnp->gp_seq) || unlikely(READ_ONCE(rdp->gpwrap)))
		ret = rcu_advance_cbs(rsp, rnp, rdp);
	else
		ret = rcu_accelerate_cbs(rsp, rnp, rdp);
	if (rcu_seq_new_gp(rdp->gp_seq, rnp->gp_seq) || unlikely(READ_ONCE(rdp->gpwrap))) {
		need_gp = !!(rnp->qsmask & rdp->grpmask);
		rdp->cpu_no_qs.b.norm = need_gp;
		rdp->rcu_qs_ctr_snap = __this_cpu_read(rcu_dynticks.rcu_qs_ctr);
		rdp->core_needs_qs = need_gp;
		rdp->ticks_this_gp = 0;
		rdp->softirq_snap = kstat_softirqs_cpu(RCU_SOFTIRQ, rdp->cpu);
	}
	rdp->gp_seq = rnp->gp_seq;
	if (ULONG_CMP_GE(rnp->gp_seq_needed, rdp->gp_seq_needed) || rdp->gpwrap)
		rdp->gp_seq_needed = rnp->gp_seq_needed;
	WRITE_ONCE(rdp->gpwrap, false);
	rcu_gpnum_ovf(rnp, rdp);
	return ret;
}

void note_gp_changes(struct rcu_state *rsp, struct rcu_data *rdp)
{
	unsigned long flags;
	bool needwake;
	struct rcu_node *rnp;

	local_irq_save(flags);
	rnp = rdp->mynode;
	if ((rdp->gp_seq == rcu_seq_current(&rnp->gp_seq) && !unlikely(READ_ONCE(rdp->gpwrap))) ||
	    !raw_spin_trylock(&rnp->lock)) {
		local_irq_restore(flags);
		return;
	}
	needwake = __note_gp_changes(rsp, rnp, rdp);
	raw_spin_unlock(&rnp->lock);
	local_irq_restore(flags);
	if (needwake)
		rcu_gp_kthread_wake(rsp);
}

/* With more than one level, a node without online CPUs leaves its parent's mask. */
static void rcu_cleanup_dead_rnp(struct rcu_node *rnp_leaf)
{
	struct rcu_node *rnp = rnp_leaf;

	if (WARN_ON_ONCE(rnp_leaf->qsmaskinit))
		return;
	for (;;) {
		unsigned long mask = rnp->grpmask;

		rnp = rnp->parent;
		if (!rnp)
			break;
		raw_spin_lock(&rnp->lock);
		rnp->qsmaskinit &= ~mask;
		WARN_ON_ONCE(rnp->qsmask);
		if (rnp->qsmaskinit) {
			raw_spin_unlock(&rnp->lock);
			return;
		}
		raw_spin_unlock(&rnp->lock);
	}
}

void rcu_report_qs_rnp(unsigned long mask, struct rcu_state *rsp, struct rcu_node *rnp, unsigned long gps,
		       unsigned long flags) __no_thread_safety_analysis /* climbs hand over hand, ends unlocked */
{
	unsigned long oldmask = 0;
	struct rcu_node *rnp_c;

	for (;;) {
		if (!(rnp->qsmask & mask) || rnp->gp_seq != gps) {
			raw_spin_unlock_irqrestore(&rnp->lock, flags);
			return;
		}
		WARN_ON_ONCE(oldmask); /* a child must be empty before its parent is cleared */
		rnp->qsmask &= ~mask;
		if (rnp->qsmask) {
			raw_spin_unlock_irqrestore(&rnp->lock, flags);
			return;
		}
		rnp->completedqs = rnp->gp_seq;
		mask = rnp->grpmask;
		if (!rnp->parent)
			break;
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
		rnp_c = rnp;
		rnp = rnp->parent;
		raw_spin_lock_irqsave(&rnp->lock, flags);
		oldmask = rnp_c->qsmask;
	}
	/* Every CPU has reported: the thread ends the grace period. */
	WARN_ON_ONCE(!rcu_gp_in_progress(rsp));
	WRITE_ONCE(rsp->gp_flags, READ_ONCE(rsp->gp_flags) | RCU_GP_FLAG_FQS);
	raw_spin_unlock_irqrestore(&rnp->lock, flags);
	rcu_gp_kthread_wake(rsp);
}

/* Funnel up the fqslocks; only one caller per level goes on to set the force request. */
void force_quiescent_state(struct rcu_state *rsp) __no_thread_safety_analysis /* trylock funnel */
{
	unsigned long flags;
	bool ret;
	struct rcu_node *rnp;
	struct rcu_node *rnp_old = NULL;

	rnp = __this_cpu_read(rsp->rda->mynode);
	for (; rnp; rnp = rnp->parent) {
		ret = (READ_ONCE(rsp->gp_flags) & RCU_GP_FLAG_FQS) || !raw_spin_trylock(&rnp->fqslock);
		if (rnp_old)
			raw_spin_unlock(&rnp_old->fqslock);
		if (ret)
			return;
		rnp_old = rnp;
	}
	/* rnp_old is the root. */
	raw_spin_lock_irqsave(&rnp_old->lock, flags);
	raw_spin_unlock(&rnp_old->fqslock);
	if (READ_ONCE(rsp->gp_flags) & RCU_GP_FLAG_FQS) {
		raw_spin_unlock_irqrestore(&rnp_old->lock, flags);
		return;
	}
	WRITE_ONCE(rsp->gp_flags, READ_ONCE(rsp->gp_flags) | RCU_GP_FLAG_FQS);
	raw_spin_unlock_irqrestore(&rnp_old->lock, flags);
	rcu_gp_kthread_wake(rsp);
}

void rcu_force_quiescent_state(void) { force_quiescent_state(&rcu_sched_state); }
EXPORT_SYMBOL_GPL(rcu_force_quiescent_state);
void rcu_sched_force_quiescent_state(void) { force_quiescent_state(&rcu_sched_state); }
EXPORT_SYMBOL_GPL(rcu_sched_force_quiescent_state);
void rcu_bh_force_quiescent_state(void) { force_quiescent_state(&rcu_bh_state); }
EXPORT_SYMBOL_GPL(rcu_bh_force_quiescent_state);

/* Start a grace period if one was asked for; false when none started. */
static bool rcu_gp_init(struct rcu_state *rsp) __no_thread_safety_analysis /* report releases the lock */
{
	unsigned long flags;
	unsigned long oldmask;
	unsigned long mask;
	struct rcu_data *rdp;
	struct rcu_node *rnp = rcu_get_root(rsp);

	WRITE_ONCE(rsp->gp_activity, jiffies);
	raw_spin_lock_irq(&rnp->lock);
	if (!READ_ONCE(rsp->gp_flags)) {
		raw_spin_unlock_irq(&rnp->lock);
		return false;
	}
	WRITE_ONCE(rsp->gp_flags, 0);
	if (WARN_ON_ONCE(rcu_gp_in_progress(rsp))) {
		raw_spin_unlock_irq(&rnp->lock);
		return false;
	}
	record_gp_stall_check_time(rsp);
	rcu_seq_start(&rsp->gp_seq);
	raw_spin_unlock_irq(&rnp->lock);

	/* Apply the CPU-hotplug changes since the last grace period. */
	WRITE_ONCE(rsp->gp_state, RCU_GP_ONOFF);
	rcu_for_each_leaf_node(rsp, rnp) {
		spin_lock(&rsp->ofl_lock);
		raw_spin_lock_irq(&rnp->lock);
		if (rnp->qsmaskinit == rnp->qsmaskinitnext) {
			raw_spin_unlock_irq(&rnp->lock);
			spin_unlock(&rsp->ofl_lock);
			continue;
		}
		oldmask = rnp->qsmaskinit;
		rnp->qsmaskinit = rnp->qsmaskinitnext;
		if (!oldmask != !rnp->qsmaskinit) {
			if (!oldmask) {
				/* First online CPU below this node: tell the ancestors. */
				struct rcu_node *rnp_up = rnp;
				unsigned long m = rnp->grpmask;

				while ((rnp_up = rnp_up->parent)) {
					raw_spin_lock(&rnp_up->lock);
					bool had = rnp_up->qsmaskinit;
					rnp_up->qsmaskinit |= m;
					raw_spin_unlock(&rnp_up->lock);
					if (had)
						break;
					m = rnp_up->grpmask;
				}
			} else {
				rcu_cleanup_dead_rnp(rnp);
			}
		}
		raw_spin_unlock_irq(&rnp->lock);
		spin_unlock(&rsp->ofl_lock);
	}
	rcu_gp_slow(rsp, gp_preinit_delay);

	/* Set every node's masks for the new grace period. */
	WRITE_ONCE(rsp->gp_state, RCU_GP_INIT);
	rcu_for_each_node_breadth_first(rsp, rnp) {
		rcu_gp_slow(rsp, gp_init_delay);
		raw_spin_lock_irqsave(&rnp->lock, flags);
		rdp = this_cpu_ptr(rsp->rda);
		WARN_ON_ONCE(rnp->qsmask);
		rnp->qsmask = rnp->qsmaskinit;
		WRITE_ONCE(rnp->gp_seq, rsp->gp_seq);
		if (rnp == rdp->mynode)
			(void)__note_gp_changes(rsp, rnp, rdp);
		mask = rnp->qsmask & ~rnp->qsmaskinitnext;
		rnp->rcu_gp_init_mask = mask;
		if (mask && rcu_is_leaf_node(rnp))
			rcu_report_qs_rnp(mask, rsp, rnp, rnp->gp_seq, flags);
		else
			raw_spin_unlock_irqrestore(&rnp->lock, flags);
		cond_resched();
		WRITE_ONCE(rsp->gp_activity, jiffies);
	}
	return true;
}

/* The thread's wait ends on a force request or when every CPU reported. */
static bool rcu_gp_fqs_check_wake(struct rcu_state *rsp, int *gfp)
{
	struct rcu_node *rnp = rcu_get_root(rsp);

	*gfp = READ_ONCE(rsp->gp_flags);
	if (*gfp & RCU_GP_FLAG_FQS)
		return true;
	return !READ_ONCE(rnp->qsmask);
}

static void force_qs_rnp(struct rcu_state *rsp, int (*f)(struct rcu_data *rdp))
	__no_thread_safety_analysis /* the report releases the lock */
{
	int cpu;
	unsigned long flags;
	unsigned long mask;
	struct rcu_node *rnp;

	rcu_for_each_leaf_node(rsp, rnp) {
		cond_resched();
		mask = 0;
		raw_spin_lock_irqsave(&rnp->lock, flags);
		if (rnp->qsmask == 0) {
			raw_spin_unlock_irqrestore(&rnp->lock, flags);
			continue;
		}
		for_each_leaf_node_possible_cpu(rnp, cpu) {
			unsigned long bit = leaf_node_cpu_bit(rnp, cpu);

			if ((rnp->qsmask & bit) != 0 && f(per_cpu_ptr(rsp->rda, cpu)))
				mask |= bit;
		}
		if (mask)
			rcu_report_qs_rnp(mask, rsp, rnp, rnp->gp_seq, flags);
		else
			raw_spin_unlock_irqrestore(&rnp->lock, flags);
	}
}

static void rcu_gp_fqs(struct rcu_state *rsp, bool first_time)
{
	struct rcu_node *rnp = rcu_get_root(rsp);

	WRITE_ONCE(rsp->gp_activity, jiffies);
	rsp->n_force_qs++;
	force_qs_rnp(rsp, first_time ? dyntick_save_progress_counter : rcu_implicit_dynticks_qs);
	if (READ_ONCE(rsp->gp_flags) & RCU_GP_FLAG_FQS) {
		raw_spin_lock_irq(&rnp->lock);
		WRITE_ONCE(rsp->gp_flags, READ_ONCE(rsp->gp_flags) & ~RCU_GP_FLAG_FQS);
		raw_spin_unlock_irq(&rnp->lock);
	}
}

static void rcu_gp_cleanup(struct rcu_state *rsp)
{
	unsigned long gp_duration;
	bool needgp = false;
	unsigned long new_gp_seq;
	struct rcu_data *rdp;
	struct rcu_node *rnp = rcu_get_root(rsp);

	WRITE_ONCE(rsp->gp_activity, jiffies);
	raw_spin_lock_irq(&rnp->lock);
	gp_duration = jiffies - rsp->gp_start;
	if (gp_duration > rsp->gp_max)
		rsp->gp_max = gp_duration;
	raw_spin_unlock_irq(&rnp->lock);

	new_gp_seq = rsp->gp_seq;
	WARN_ON_ONCE(!rcu_seq_state(new_gp_seq));
	new_gp_seq = rcu_seq_endval(new_gp_seq);
	rcu_for_each_node_breadth_first(rsp, rnp) {
		raw_spin_lock_irq(&rnp->lock);
		WARN_ON_ONCE(rnp->qsmask);
		WRITE_ONCE(rnp->gp_seq, new_gp_seq);
		rdp = this_cpu_ptr(rsp->rda);
		if (rnp == rdp->mynode)
			needgp = __note_gp_changes(rsp, rnp, rdp) || needgp;
		/* The needed number never falls far behind, so it cannot wrap. */
		if (ULONG_CMP_LT(rnp->gp_seq, rnp->gp_seq_needed))
			needgp = true;
		else
			rnp->gp_seq_needed = rnp->gp_seq;
		raw_spin_unlock_irq(&rnp->lock);
		cond_resched();
		WRITE_ONCE(rsp->gp_activity, jiffies);
		rcu_gp_slow(rsp, gp_cleanup_delay);
	}
	rnp = rcu_get_root(rsp);
	raw_spin_lock_irq(&rnp->lock);
	rcu_seq_end(&rsp->gp_seq);
	WRITE_ONCE(rsp->gp_state, RCU_GP_IDLE);
	if (ULONG_CMP_LT(rnp->gp_seq, rnp->gp_seq_needed))
		needgp = true;
	rdp = this_cpu_ptr(rsp->rda);
	if (!rcu_accelerate_cbs(rsp, rnp, rdp) && needgp) {
		WRITE_ONCE(rsp->gp_flags, RCU_GP_FLAG_INIT);
		rsp->gp_req_activity = jiffies;
	} else {
		WRITE_ONCE(rsp->gp_flags, rsp->gp_flags & RCU_GP_FLAG_INIT);
	}
	raw_spin_unlock_irq(&rnp->lock);
}

static int rcu_gp_kthread(void *arg)
{
	bool first_gp_fqs;
	int gf;
	unsigned long j;
	long ret;
	struct rcu_state *rsp = (struct rcu_state *)arg;
	struct rcu_node *rnp = rcu_get_root(rsp);
	bool rearm;

	for (;;) {
		/* Wait for a start request. */
		for (;;) {
			WRITE_ONCE(rsp->gp_state, RCU_GP_WAIT_GPS);
			(void)rcu_swait_event(&rsp->gp_wq, ST_IDLE, MAX_SCHEDULE_TIMEOUT, true,
					      [rsp] { return !!(READ_ONCE(rsp->gp_flags) & RCU_GP_FLAG_INIT); });
			WRITE_ONCE(rsp->gp_state, RCU_GP_DONE_GPS);
			if (rcu_gp_init(rsp))
				break;
			cond_resched();
			WRITE_ONCE(rsp->gp_activity, jiffies);
			WARN_ON(signal_pending(current));
		}

		/* Drive the grace period to its end. */
		first_gp_fqs = true;
		j = jiffies_till_first_fqs;
		rearm = true;
		for (;;) {
			if (rearm) {
				rsp->jiffies_force_qs = jiffies + j;
				WRITE_ONCE(rsp->jiffies_kick_kthreads, jiffies + 3 * j);
			}
			WRITE_ONCE(rsp->gp_state, RCU_GP_WAIT_FQS);
			gf = 0;
			ret = rcu_swait_event(&rsp->gp_wq, ST_IDLE, (long)j, false,
					      [rsp, &gf] { return rcu_gp_fqs_check_wake(rsp, &gf); });
			(void)ret;
			WRITE_ONCE(rsp->gp_state, RCU_GP_DOING_FQS);
			if (!READ_ONCE(rnp->qsmask))
				break;
			if (ULONG_CMP_GE(jiffies, rsp->jiffies_force_qs) || (gf & RCU_GP_FLAG_FQS)) {
				rcu_gp_fqs(rsp, first_gp_fqs);
				first_gp_fqs = false;
				cond_resched();
				WRITE_ONCE(rsp->gp_activity, jiffies);
				rearm = true;
				j = jiffies_till_next_fqs;
			} else {
				/* Woken early for no reason: wait out the rest. */
				cond_resched();
				WRITE_ONCE(rsp->gp_activity, jiffies);
				WARN_ON(signal_pending(current));
				rearm = false;
				j = ULONG_CMP_GE(jiffies, rsp->jiffies_force_qs) ? 1 : rsp->jiffies_force_qs - jiffies;
			}
		}

		WRITE_ONCE(rsp->gp_state, RCU_GP_CLEANUP);
		rcu_gp_cleanup(rsp);
		WRITE_ONCE(rsp->gp_state, RCU_GP_CLEANED);
	}
	return 0;
}

/* Early initcall: one grace-period thread per flavour. */
static int __init rcu_spawn_gp_kthread(void)
{
	unsigned long flags;
	int kthread_prio_in = kthread_prio;
	struct rcu_node *rnp;
	struct rcu_state *rsp;
	struct sched_param sp;
	struct task_struct *t;

	if (kthread_prio < 0)
		kthread_prio = 0;
	else if (kthread_prio > 99)
		kthread_prio = 99;
	if (kthread_prio != kthread_prio_in)
		pr_alert("rcu_spawn_gp_kthread(): Limited prio to %d from %d\n", kthread_prio, kthread_prio_in);
	rcu_scheduler_fully_active = 1;
	for_each_rcu_flavor(rsp) {
		t = kthread_create_on_node(rcu_gp_kthread, rsp, -1, "%s", rsp->name);
		BUG_ON(IS_ERR(t));
		rnp = rcu_get_root(rsp);
		raw_spin_lock_irqsave(&rnp->lock, flags);
		rsp->gp_kthread = t;
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
		if (kthread_prio) {
			sp.sched_priority = kthread_prio;
			(void)sched_setscheduler_nocheck(t, POLICY_FIFO, &sp);
		}
		wake_up_process(t);
	}
	/* Callbacks queued before the threads existed may now ask for grace periods. */
	for_each_rcu_flavor(rsp) {
		local_irq_save(flags);
		struct rcu_data *rdp = this_cpu_ptr(rsp->rda);
		if (rcu_segcblist_n_cbs(&rdp->cblist))
			invoke_rcu_core();
		local_irq_restore(flags);
	}
	return 0;
}
early_initcall(rcu_spawn_gp_kthread);

} /* extern "C" */
