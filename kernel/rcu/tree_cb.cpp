// SPDX-License-Identifier: GPL-2.0
/*
 * The updater's side of tree RCU: queueing callbacks, the RCU softirq that
 * reports quiescent states and invokes ready callbacks in batches, the
 * waits for a grace period and for all queued callbacks, and the
 * CPU-hotplug steps that bring a CPU's RCU state up and down.
 */
#define pr_fmt(fmt) "rcu: " fmt

#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/interrupt.h>
#include <norva/jiffies.h>
#include <norva/notifier.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/srcu.h>
#include <norva/suspend.h>

#include <norva/rcupdate_wait.h>

#include "tree.h"

extern "C" {

void invoke_rcu_core(void)
{
	if (cpu_online(smp_processor_id()))
		raise_softirq(RCU_SOFTIRQ);
}

/* A callback queued with interrupts enabled may find the CPU overloaded. */
static void __call_rcu_core(struct rcu_state *rsp, struct rcu_data *rdp, struct rcu_head *head,
			    unsigned long flags)
{
	if (!rcu_is_watching())
		invoke_rcu_core();
	if (irqs_disabled_flags(flags) || !cpu_online(smp_processor_id()))
		return;
	if (unlikely(rcu_segcblist_n_cbs(&rdp->cblist) > rdp->qlen_last_fqs_check + qhimark)) {
		note_gp_changes(rsp, rdp);
		if (!rcu_gp_in_progress(rsp)) {
			rcu_accelerate_cbs_unlocked(rsp, rdp->mynode, rdp);
		} else {
			rdp->blimit = LONG_MAX;
			if (rsp->n_force_qs == rdp->n_force_qs_snap &&
			    rcu_segcblist_first_pend_cb(&rdp->cblist) != head)
				force_quiescent_state(rsp);
			rdp->n_force_qs_snap = rsp->n_force_qs;
			rdp->qlen_last_fqs_check = rcu_segcblist_n_cbs(&rdp->cblist);
		}
	}
}

/* Callbacks that found their CPU's list disabled, adopted by the next softirq anywhere. */
static DEFINE_RAW_SPINLOCK(rcu_orphan_lock);
static struct rcu_cblist rcu_orphan_cbs[2] __guarded_by(rcu_orphan_lock) = {
	RCU_CBLIST_INITIALIZER(rcu_orphan_cbs[0]), RCU_CBLIST_INITIALIZER(rcu_orphan_cbs[1])
};

static int rcu_flavor_index(struct rcu_state *rsp) { return rsp == &rcu_sched_state ? 0 : 1; }

static void __call_rcu(struct rcu_head *head, rcu_callback_t func, struct rcu_state *rsp, bool lazy)
{
	unsigned long flags;
	struct rcu_data *rdp;

	WARN_ON_ONCE((unsigned long)head & 0x3);
	head->func = func;
	head->next = NULL;
	local_irq_save(flags);
	rdp = this_cpu_ptr(rsp->rda);
	if (unlikely(!rcu_segcblist_is_enabled(&rdp->cblist))) {
		if (rdp->mynode) {
			/*
			 * RCU is up but this CPU's list is not (it is on its way
			 * in or out). Dropping the callback would leak its object
			 * or hang its waiter: park it for a live CPU instead.
			 */
			struct rcu_cblist *o = &rcu_orphan_cbs[rcu_flavor_index(rsp)];

			raw_spin_lock(&rcu_orphan_lock);
			*o->tail = head;
			o->tail = &head->next;
			o->len++;
			if (lazy)
				o->len_lazy++;
			raw_spin_unlock(&rcu_orphan_lock);
			local_irq_restore(flags);
			return;
		}
		/* Before rcu_init: the boot CPU's list collects the early callbacks. */
		if (rcu_segcblist_empty(&rdp->cblist))
			rcu_segcblist_init(&rdp->cblist);
	}
	rcu_segcblist_enqueue(&rdp->cblist, head, lazy);
	if (rdp->mynode)
		__call_rcu_core(rsp, rdp, head, flags);
	local_irq_restore(flags);
}

/* Move the parked callbacks of rsp onto this CPU's list, as new. Interrupts off. */
static void rcu_adopt_orphan_cbs(struct rcu_state *rsp, struct rcu_data *rdp)
{
	struct rcu_cblist *o = &rcu_orphan_cbs[rcu_flavor_index(rsp)];

	if (!READ_ONCE(o->head) || !rcu_segcblist_is_enabled(&rdp->cblist))
		return;
	raw_spin_lock(&rcu_orphan_lock);
	rcu_segcblist_insert_count(&rdp->cblist, o);
	rcu_segcblist_insert_pend_cbs(&rdp->cblist, o);
	raw_spin_unlock(&rcu_orphan_lock);
}

void call_rcu_sched(struct rcu_head *head, rcu_callback_t func) { __call_rcu(head, func, &rcu_sched_state, false); }
EXPORT_SYMBOL_GPL(call_rcu_sched);
void call_rcu_bh(struct rcu_head *head, rcu_callback_t func) { __call_rcu(head, func, &rcu_bh_state, false); }
EXPORT_SYMBOL_GPL(call_rcu_bh);
void call_rcu(struct rcu_head *head, rcu_callback_t func) { __call_rcu(head, func, &rcu_sched_state, false); }
EXPORT_SYMBOL_GPL(call_rcu);
void kfree_call_rcu(struct rcu_head *head, rcu_callback_t func) { __call_rcu(head, func, &rcu_sched_state, true); }
EXPORT_SYMBOL_GPL(kfree_call_rcu);

/* Report this CPU's quiescent state for the current grace period of rsp. */
static void rcu_report_qs_rdp(int cpu, struct rcu_state *rsp, struct rcu_data *rdp)
	__no_thread_safety_analysis /* the report releases the lock */
{
	unsigned long flags;
	unsigned long mask;
	bool needwake;
	struct rcu_node *rnp = rdp->mynode;

	raw_spin_lock_irqsave(&rnp->lock, flags);
	if (rdp->cpu_no_qs.b.norm || rdp->gp_seq != rnp->gp_seq || rdp->gpwrap) {
		/* The quiescent state belongs to an earlier grace period. */
		rdp->cpu_no_qs.b.norm = true;
		rdp->rcu_qs_ctr_snap = __this_cpu_read(rcu_dynticks.rcu_qs_ctr);
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
		return;
	}
	mask = rdp->grpmask;
	if ((rnp->qsmask & mask) == 0) {
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
		return;
	}
	rdp->core_needs_qs = false;
	needwake = rcu_accelerate_cbs(rsp, rnp, rdp);
	rcu_report_qs_rnp(mask, rsp, rnp, rnp->gp_seq, flags);
	if (needwake)
		rcu_gp_kthread_wake(rsp);
	(void)cpu;
}

static void rcu_check_quiescent_state(struct rcu_state *rsp, struct rcu_data *rdp)
{
	note_gp_changes(rsp, rdp);
	if (!rdp->core_needs_qs || rdp->cpu_no_qs.b.norm)
		return;
	rcu_report_qs_rdp(rdp->cpu, rsp, rdp);
}

static void rcu_do_batch(struct rcu_state *rsp, struct rcu_data *rdp)
{
	unsigned long flags;
	struct rcu_head *rhp;
	struct rcu_cblist rcl = RCU_CBLIST_INITIALIZER(rcl);
	long bl;
	long count;

	if (!rcu_segcblist_ready_cbs(&rdp->cblist))
		return;
	local_irq_save(flags);
	WARN_ON_ONCE(!cpu_online(smp_processor_id()));
	bl = rdp->blimit;
	rcu_segcblist_extract_done_cbs(&rdp->cblist, &rcl);
	local_irq_restore(flags);

	rhp = rcu_cblist_dequeue(&rcl);
	for (; rhp; rhp = rcu_cblist_dequeue(&rcl)) {
		if (__rcu_reclaim(rhp))
			rcu_cblist_dequeued_lazy(&rcl);
		if (-rcl.len >= bl && (need_resched() || !is_idle_task(current)))
			break;
	}

	local_irq_save(flags);
	rcu_segcblist_insert_done_cbs(&rdp->cblist, &rcl);
	smp_mb(); /* the callbacks ran before the barrier's lockless length check sees them gone */
	rcu_segcblist_insert_count(&rdp->cblist, &rcl);
	count = rcu_segcblist_n_cbs(&rdp->cblist);
	if (rdp->blimit == LONG_MAX && count <= qlowmark)
		rdp->blimit = blimit;
	if (count == 0 && rdp->qlen_last_fqs_check != 0) {
		rdp->qlen_last_fqs_check = 0;
		rdp->n_force_qs_snap = rsp->n_force_qs;
	} else if (count < rdp->qlen_last_fqs_check - qhimark) {
		rdp->qlen_last_fqs_check = count;
	}
	WARN_ON_ONCE(rcu_segcblist_empty(&rdp->cblist) != (count == 0));
	local_irq_restore(flags);
	if (rcu_segcblist_ready_cbs(&rdp->cblist))
		invoke_rcu_core();
}

static void __rcu_process_callbacks(struct rcu_state *rsp)
{
	unsigned long flags;
	struct rcu_data *rdp = raw_cpu_ptr(rsp->rda);

	WARN_ON_ONCE(!rdp->beenonline);
	local_irq_save(flags);
	rcu_adopt_orphan_cbs(rsp, rdp);
	local_irq_restore(flags);
	rcu_check_quiescent_state(rsp, rdp);
	if (!rcu_gp_in_progress(rsp) && rcu_segcblist_is_enabled(&rdp->cblist)) {
		local_irq_save(flags);
		if (!rcu_segcblist_restempty(&rdp->cblist, RCU_NEXT_READY_TAIL))
			rcu_accelerate_cbs_unlocked(rsp, rdp->mynode, rdp);
		local_irq_restore(flags);
	}
	(void)rcu_jiffies_till_stall_check();
	if (rcu_segcblist_ready_cbs(&rdp->cblist) && rcu_scheduler_fully_active)
		rcu_do_batch(rsp, rdp);
}

void rcu_process_callbacks(struct softirq_action *unused)
{
	struct rcu_state *rsp;

	(void)unused;
	if (!cpu_online(smp_processor_id()))
		return;
	for_each_rcu_flavor(rsp)
		__rcu_process_callbacks(rsp);
}

long rcu_get_n_cbs_cpu(int cpu)
{
	long n = 0;
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp)
		n += rcu_segcblist_n_cbs(&per_cpu_ptr(rsp->rda, cpu)->cblist);
	return n;
}

/* With one CPU online, being able to block is itself a grace period. */
static bool rcu_blocking_is_gp(void)
{
	cond_resched();
	return num_online_cpus() <= 1;
}

static void synchronize_flavor(call_rcu_func_t crf)
{
	struct rcu_synchronize rs;

	__wait_rcu_gp(false, 1, &crf, &rs);
}

void synchronize_sched(void)
{
	if (rcu_blocking_is_gp())
		return;
	if (rcu_gp_is_expedited())
		synchronize_sched_expedited();
	else
		synchronize_flavor(call_rcu_sched);
}
EXPORT_SYMBOL_GPL(synchronize_sched);

void synchronize_rcu_bh(void)
{
	if (rcu_blocking_is_gp())
		return;
	if (rcu_gp_is_expedited())
		synchronize_sched_expedited();
	else
		synchronize_flavor(call_rcu_bh);
}
EXPORT_SYMBOL_GPL(synchronize_rcu_bh);

unsigned long get_state_synchronize_sched(void)
{
	smp_mb(); /* the caller's updates come before the snapshot */
	return rcu_seq_snap(&rcu_sched_state.gp_seq);
}
EXPORT_SYMBOL_GPL(get_state_synchronize_sched);

void cond_synchronize_sched(unsigned long oldstate)
{
	if (!rcu_seq_done(&rcu_sched_state.gp_seq, oldstate))
		synchronize_sched();
	else
		smp_mb(); /* the grace period is ordered before the caller's accesses */
}
EXPORT_SYMBOL_GPL(cond_synchronize_sched);

unsigned long get_state_synchronize_rcu(void) { return get_state_synchronize_sched(); }
EXPORT_SYMBOL_GPL(get_state_synchronize_rcu);
void cond_synchronize_rcu(unsigned long oldstate) { cond_synchronize_sched(oldstate); }
EXPORT_SYMBOL_GPL(cond_synchronize_rcu);

static void rcu_barrier_callback(struct rcu_head *rhp)
{
	struct rcu_data *rdp = container_of(rhp, struct rcu_data, barrier_head);
	struct rcu_state *rsp = rdp->rsp;

	if (atomic_dec_and_test(&rsp->barrier_cpu_count))
		complete(&rsp->barrier_completion);
}

/* On the CPU concerned, interrupts off: queue the barrier behind its newest callback. */
static void rcu_barrier_func(struct rcu_data *rdp)
{
	rdp->barrier_head.func = rcu_barrier_callback;
	if (rcu_segcblist_entrain(&rdp->cblist, &rdp->barrier_head, false))
		atomic_inc(&rdp->rsp->barrier_cpu_count);
}

static void rcu_barrier_iw(struct irq_work *iw)
{
	struct rcu_data *rdp = container_of(iw, struct rcu_data, barrier_iw);

	rcu_barrier_func(rdp);
}

static void _rcu_barrier(struct rcu_state *rsp)
{
	int cpu;
	unsigned long flags;
	struct rcu_data *rdp;
	unsigned long s = rcu_seq_snap(&rsp->barrier_sequence);

	mutex_lock(&rsp->barrier_mutex);
	if (rcu_seq_done(&rsp->barrier_sequence, s)) {
		smp_mb(); /* the other caller's barrier is ordered before our return */
		mutex_unlock(&rsp->barrier_mutex);
		return;
	}
	rcu_seq_start(&rsp->barrier_sequence);
	init_completion(&rsp->barrier_completion);
	atomic_set(&rsp->barrier_cpu_count, 1);
	cpus_read_lock();
	for_each_possible_cpu(cpu) {
		if (!cpu_online(cpu))
			continue;
		rdp = per_cpu_ptr(rsp->rda, cpu);
		if (!rcu_segcblist_n_cbs(&rdp->cblist))
			continue;
		if (cpu == raw_smp_processor_id()) {
			local_irq_save(flags);
			rcu_barrier_func(rdp);
			local_irq_restore(flags);
		} else {
			/* The interrupt work entrains on that CPU; wait until it ran. */
			init_irq_work(&rdp->barrier_iw, rcu_barrier_iw);
			if (irq_work_queue_on(&rdp->barrier_iw, cpu))
				irq_work_sync(&rdp->barrier_iw);
		}
	}
	cpus_read_unlock();
	if (atomic_dec_and_test(&rsp->barrier_cpu_count))
		complete(&rsp->barrier_completion);
	wait_for_completion(&rsp->barrier_completion);
	rcu_seq_end(&rsp->barrier_sequence);
	mutex_unlock(&rsp->barrier_mutex);
}

void rcu_barrier_sched(void) { _rcu_barrier(&rcu_sched_state); }
EXPORT_SYMBOL_GPL(rcu_barrier_sched);
void rcu_barrier(void) { _rcu_barrier(&rcu_sched_state); }
EXPORT_SYMBOL_GPL(rcu_barrier);
void rcu_barrier_bh(void) { _rcu_barrier(&rcu_bh_state); }
EXPORT_SYMBOL_GPL(rcu_barrier_bh);

void rcu_init_percpu_data(int cpu, struct rcu_state *rsp)
{
	unsigned long flags;
	struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
	struct rcu_node *rnp = rcu_get_root(rsp);

	raw_spin_lock_irqsave(&rnp->lock, flags);
	rdp->qlen_last_fqs_check = 0;
	rdp->n_force_qs_snap = rsp->n_force_qs;
	rdp->blimit = blimit;
	/* An empty list starts anew; a non-empty one (callbacks from before rcu_init) is kept. */
	if (rcu_segcblist_empty(&rdp->cblist))
		rcu_segcblist_init(&rdp->cblist);
	rdp->dynticks->dynticks_nesting = 1;
	raw_spin_unlock(&rnp->lock);

	rnp = rdp->mynode;
	raw_spin_lock(&rnp->lock);
	rdp->beenonline = true;
	rdp->gp_seq = rnp->gp_seq;
	rdp->gp_seq_needed = rnp->gp_seq;
	rdp->cpu_no_qs.b.norm = true;
	rdp->rcu_qs_ctr_snap = per_cpu(rcu_dynticks.rcu_qs_ctr, cpu);
	rdp->core_needs_qs = false;
	rdp->rcu_iw_pending = false;
	rdp->rcu_iw_gp_seq = rnp->gp_seq - 1;
	raw_spin_unlock_irqrestore(&rnp->lock, flags);
}

int rcutree_prepare_cpu(unsigned int cpu)
{
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp)
		rcu_init_percpu_data((int)cpu, rsp);
	return 0;
}

void rcu_cpu_starting(unsigned int cpu) __no_thread_safety_analysis /* the report releases the lock */
{
	unsigned long flags;
	unsigned long mask;
	int nbits;
	unsigned long oldmask;
	struct rcu_data *rdp;
	struct rcu_node *rnp;
	struct rcu_state *rsp;

	if (per_cpu(rcu_cpu_started, cpu))
		return;
	per_cpu(rcu_cpu_started, cpu) = 1;
	for_each_rcu_flavor(rsp) {
		rdp = per_cpu_ptr(rsp->rda, cpu);
		rnp = rdp->mynode;
		mask = rdp->grpmask;
		raw_spin_lock_irqsave(&rnp->lock, flags);
		rnp->qsmaskinitnext |= mask;
		oldmask = rnp->expmaskinitnext;
		rnp->expmaskinitnext |= mask;
		oldmask ^= rnp->expmaskinitnext;
		nbits = (int)hweight_long(oldmask);
		smp_store_release(&rsp->ncpus, rsp->ncpus + nbits);
		rcu_gpnum_ovf(rnp, rdp);
		rdp->rcu_onl_gp_seq = READ_ONCE(rsp->gp_seq);
		rdp->rcu_onl_gp_flags = READ_ONCE(rsp->gp_flags);
		if (rnp->qsmask & mask)
			rcu_report_qs_rnp(mask, rsp, rnp, rnp->gp_seq, flags);
		else
			raw_spin_unlock_irqrestore(&rnp->lock, flags);
	}
	smp_mb(); /* the CPU is counted before it runs readers */
}

int rcutree_online_cpu(unsigned int cpu)
{
	unsigned long flags;
	struct rcu_data *rdp;
	struct rcu_node *rnp;
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp) {
		rdp = per_cpu_ptr(rsp->rda, cpu);
		rnp = rdp->mynode;
		raw_spin_lock_irqsave(&rnp->lock, flags);
		rnp->ffmask |= rdp->grpmask;
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
	}
	srcu_online_cpu(cpu);
	if (rcu_scheduler_active == RCU_SCHEDULER_INACTIVE)
		return 0;
	/* An expedited grace period that started while the CPU came up waits for it. */
	rdp = per_cpu_ptr(&rcu_sched_data, cpu);
	if (READ_ONCE(rdp->mynode->expmask) & rdp->grpmask) {
		init_irq_work(&rdp->exp_iw, [](struct irq_work *iw) {
			sync_sched_exp_handler(container_of(iw, struct rcu_data, exp_iw)->rsp);
		});
		WARN_ON_ONCE(!irq_work_queue_on(&rdp->exp_iw, (int)cpu));
	}
	return 0;
}

int rcutree_offline_cpu(unsigned int cpu)
{
	unsigned long flags;
	struct rcu_data *rdp;
	struct rcu_node *rnp;
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp) {
		rdp = per_cpu_ptr(rsp->rda, cpu);
		rnp = rdp->mynode;
		raw_spin_lock_irqsave(&rnp->lock, flags);
		rnp->ffmask &= ~rdp->grpmask;
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
	}
	srcu_offline_cpu(cpu);
	return 0;
}

int rcutree_dying_cpu(unsigned int cpu)
{
	(void)cpu;
	return 0;
}

int rcutree_dead_cpu(unsigned int cpu)
{
	(void)cpu;
	return 0;
}

void rcu_report_dead(unsigned int cpu) __no_thread_safety_analysis /* the report releases the lock */
{
	unsigned long flags;
	unsigned long mask;
	struct rcu_data *rdp = per_cpu_ptr(&rcu_sched_data, cpu);
	struct rcu_node *rnp;
	struct rcu_state *rsp;

	rcu_report_exp_cpu_mult(&rcu_sched_state, rdp->mynode, rdp->grpmask, true);
	for_each_rcu_flavor(rsp) {
		rdp = per_cpu_ptr(rsp->rda, cpu);
		rnp = rdp->mynode;
		mask = rdp->grpmask;
		spin_lock(&rsp->ofl_lock);
		raw_spin_lock_irqsave(&rnp->lock, flags);
		rdp->rcu_ofl_gp_seq = READ_ONCE(rsp->gp_seq);
		rdp->rcu_ofl_gp_flags = READ_ONCE(rsp->gp_flags);
		if (rnp->qsmask & mask) {
			/* Report the quiescent state the current grace period waits for. */
			rcu_report_qs_rnp(mask, rsp, rnp, rnp->gp_seq, flags);
			raw_spin_lock_irqsave(&rnp->lock, flags);
		}
		rnp->qsmaskinitnext &= ~mask;
		raw_spin_unlock_irqrestore(&rnp->lock, flags);
		spin_unlock(&rsp->ofl_lock);
	}
	per_cpu(rcu_cpu_started, cpu) = 0;
}

void rcutree_migrate_callbacks(int cpu) __no_thread_safety_analysis /* root lock taken with interrupts saved */
{
	unsigned long flags;
	struct rcu_data *my_rdp;
	struct rcu_data *rdp;
	struct rcu_node *rnp_root;
	struct rcu_state *rsp;
	bool needwake;

	for_each_rcu_flavor(rsp) {
		rdp = per_cpu_ptr(rsp->rda, cpu);
		rnp_root = rcu_get_root(rsp);
		if (rcu_segcblist_empty(&rdp->cblist))
			continue;
		local_irq_save(flags);
		my_rdp = this_cpu_ptr(rsp->rda);
		raw_spin_lock(&rnp_root->lock);
		needwake = rcu_advance_cbs(rsp, rnp_root, rdp) || rcu_advance_cbs(rsp, rnp_root, my_rdp);
		rcu_segcblist_merge(&my_rdp->cblist, &rdp->cblist);
		WARN_ON_ONCE(rcu_segcblist_empty(&my_rdp->cblist) != !rcu_segcblist_n_cbs(&my_rdp->cblist));
		raw_spin_unlock_irqrestore(&rnp_root->lock, flags);
		if (needwake)
			rcu_gp_kthread_wake(rsp);
		WARN_ONCE(rcu_segcblist_n_cbs(&rdp->cblist) != 0 || !rcu_segcblist_empty(&rdp->cblist),
			  "rcu_cleanup_dead_cpu: Callbacks on offline CPU %d: qlen=%lu, 1stCB=%p\n", cpu,
			  rcu_segcblist_n_cbs(&rdp->cblist), rcu_segcblist_first_cb(&rdp->cblist));
	}
	/* Whatever is ready on this CPU now runs here. */
	invoke_rcu_core();
}

int rcu_pm_notify(struct notifier_block *self, unsigned long action, void *hcpu)
{
	(void)self;
	(void)hcpu;
	switch (action) {
	case PM_HIBERNATION_PREPARE:
	case PM_SUSPEND_PREPARE:
		if (nr_cpu_ids <= 256)
			rcu_expedite_gp();
		break;
	case PM_POST_HIBERNATION:
	case PM_POST_SUSPEND:
		if (nr_cpu_ids <= 256)
			rcu_unexpedite_gp();
		break;
	default:
		break;
	}
	return NOTIFY_OK;
}

void exit_rcu(void) {}

} /* extern "C" */
