// SPDX-License-Identifier: GPL-2.0
/*
 * Sleepable RCU (see <norva/srcu.h>). A grace period of a domain waits
 * first for the bank the previous flip retired, flips, then waits for the
 * bank just retired, so a reader that read the index just before a flip
 * but counted itself after it is waited for too. Requests for grace
 * periods and for callback invocation funnel through one node to the
 * domain; the state machine and the callbacks run on the "rcu_gp" queue.
 */
#define pr_fmt(fmt) "rcu: " fmt

#include <norva/bug.h>
#include <norva/delay.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/moduleparam.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/srcu.h>
#include <norva/timekeeping.h>

#include <norva/rcupdate_wait.h>

#include "rcu.h"

#undef MODULE_PARAM_PREFIX
#define MODULE_PARAM_PREFIX "srcutree."

extern "C" {

static unsigned long exp_holdoff = 25000;
module_param(exp_holdoff, ulong, 0444);
static unsigned long counter_wrap_check = ULONG_MAX >> 2;
module_param(counter_wrap_check, ulong, 0444);

static DEFINE_PER_CPU(bool, srcu_online);

static void srcu_invoke_callbacks(struct work_struct *work);

static void init_srcu_struct_nodes(struct srcu_struct *sp, bool is_static)
{
	int cpu;
	struct srcu_node *snp = &sp->node[0];

	sp->level[0] = &sp->node[0];
	sp->level[1] = &sp->node[1];
	spin_lock_init(&snp->lock);
	for (int i = 0; i < 4; i++) {
		snp->srcu_have_cbs[i] = 0;
		snp->srcu_data_have_cbs[i] = 0;
	}
	snp->srcu_gp_seq_needed_exp = 0;
	snp->grplo = -1;
	snp->grphi = -1;
	snp->srcu_parent = NULL;
	for_each_possible_cpu(cpu) {
		struct srcu_data *sdp = per_cpu_ptr(sp->sda, cpu);

		spin_lock_init(&sdp->lock);
		rcu_segcblist_init(&sdp->srcu_cblist);
		sdp->srcu_cblist_invoking = false;
		sdp->srcu_gp_seq_needed = sp->srcu_gp_seq;
		sdp->srcu_gp_seq_needed_exp = sp->srcu_gp_seq;
		sdp->mynode = snp;
		if (snp->grplo < 0)
			snp->grplo = cpu;
		snp->grphi = cpu;
		sdp->cpu = cpu;
		INIT_DELAYED_WORK(&sdp->work, srcu_invoke_callbacks);
		sdp->sp = sp;
		sdp->grpmask = 1UL << (cpu - snp->grplo);
		if (is_static)
			continue; /* readers may already have counted themselves */
		for (int i = 0; i < 2; i++) {
			sdp->srcu_lock_count[i] = 0;
			sdp->srcu_unlock_count[i] = 0;
		}
	}
}

static int init_srcu_struct_fields(struct srcu_struct *sp, bool is_static)
{
	mutex_init(&sp->srcu_cb_mutex);
	mutex_init(&sp->srcu_gp_mutex);
	sp->srcu_idx = 0;
	sp->srcu_gp_seq = 0;
	sp->srcu_barrier_seq = 0;
	mutex_init(&sp->srcu_barrier_mutex);
	atomic_set(&sp->srcu_barrier_cpu_cnt, 0);
	INIT_DELAYED_WORK(&sp->work, process_srcu);
	if (!is_static) {
		sp->sda = alloc_percpu(struct srcu_data);
		if (!sp->sda)
			return -ENOMEM;
	}
	init_srcu_struct_nodes(sp, is_static);
	sp->srcu_gp_seq_needed_exp = 0;
	sp->srcu_last_gp_end = (unsigned long)ktime_get_mono_fast_ns();
	smp_store_release(&sp->srcu_gp_seq_needed, 0UL); /* the domain is set up */
	return 0;
}

int init_srcu_struct(struct srcu_struct *sp)
{
	spin_lock_init(&sp->lock);
	return init_srcu_struct_fields(sp, false);
}
EXPORT_SYMBOL_GPL(init_srcu_struct);

/* A statically defined domain is set up on its first update-side use. */
static void check_init_srcu_struct(struct srcu_struct *sp)
{
	unsigned long flags;

	WARN_ON_ONCE(rcu_scheduler_active == RCU_SCHEDULER_INIT);
	if (!rcu_seq_state(smp_load_acquire(&sp->srcu_gp_seq_needed)))
		return;
	spin_lock_irqsave(&sp->lock, flags);
	if (!rcu_seq_state(sp->srcu_gp_seq_needed)) {
		spin_unlock_irqrestore(&sp->lock, flags);
		return;
	}
	(void)init_srcu_struct_fields(sp, true);
	spin_unlock_irqrestore(&sp->lock, flags);
}

static unsigned long srcu_readers_lock_idx(struct srcu_struct *sp, int idx)
{
	int cpu;
	unsigned long sum = 0;

	for_each_possible_cpu(cpu)
		sum += READ_ONCE(per_cpu_ptr(sp->sda, cpu)->srcu_lock_count[idx]);
	return sum;
}

static unsigned long srcu_readers_unlock_idx(struct srcu_struct *sp, int idx)
{
	int cpu;
	unsigned long sum = 0;

	for_each_possible_cpu(cpu)
		sum += READ_ONCE(per_cpu_ptr(sp->sda, cpu)->srcu_unlock_count[idx]);
	return sum;
}

static bool srcu_readers_active_idx_check(struct srcu_struct *sp, int idx)
{
	unsigned long unlocks = srcu_readers_unlock_idx(sp, idx);

	smp_mb(); /* unlocks are summed before locks, so a reader in flight is counted */
	return srcu_readers_lock_idx(sp, idx) == unlocks;
}

static bool srcu_readers_active(struct srcu_struct *sp)
{
	int cpu;
	unsigned long sum = 0;

	for_each_possible_cpu(cpu) {
		struct srcu_data *cpuc = per_cpu_ptr(sp->sda, cpu);

		sum += READ_ONCE(cpuc->srcu_lock_count[0]) + READ_ONCE(cpuc->srcu_lock_count[1]);
		sum -= READ_ONCE(cpuc->srcu_unlock_count[0]) + READ_ONCE(cpuc->srcu_unlock_count[1]);
	}
	return sum;
}

/* Expedited work pending: no delay between state-machine steps. */
static unsigned long srcu_get_delay(struct srcu_struct *sp)
{
	if (ULONG_CMP_LT(READ_ONCE(sp->srcu_gp_seq), READ_ONCE(sp->srcu_gp_seq_needed_exp)))
		return 0;
	return 1;
}

void _cleanup_srcu_struct(struct srcu_struct *sp, bool quiesced)
{
	int cpu;

	if (WARN_ON(!srcu_get_delay(sp)))
		return; /* an expedited request is outstanding: leak */
	if (WARN_ON(srcu_readers_active(sp)))
		return;
	if (quiesced) {
		if (WARN_ON(delayed_work_pending(&sp->work)))
			return;
	} else {
		(void)flush_delayed_work(&sp->work);
	}
	for_each_possible_cpu(cpu) {
		struct delayed_work *dw = &per_cpu_ptr(sp->sda, cpu)->work;

		if (quiesced) {
			if (WARN_ON(delayed_work_pending(dw)))
				return;
		} else {
			(void)flush_delayed_work(dw);
		}
	}
	if (WARN_ON(rcu_seq_state(READ_ONCE(sp->srcu_gp_seq)) != 0) || WARN_ON(srcu_readers_active(sp))) {
		pr_info("%s: Active srcu_struct %p state: %d\n", __func__, sp,
			rcu_seq_state(READ_ONCE(sp->srcu_gp_seq)));
		return;
	}
	free_percpu(sp->sda);
	sp->sda = NULL;
}
EXPORT_SYMBOL_GPL(_cleanup_srcu_struct);

int __srcu_read_lock(struct srcu_struct *sp)
{
	unsigned long flags;
	int idx = (int)(READ_ONCE(sp->srcu_idx) & 0x1);

	local_irq_save(flags);
	this_cpu_ptr(sp->sda)->srcu_lock_count[idx]++;
	local_irq_restore(flags);
	smp_mb(); /* the count is seen before any read of protected data */
	return idx;
}
EXPORT_SYMBOL_GPL(__srcu_read_lock);

void __srcu_read_unlock(struct srcu_struct *sp, int idx)
{
	unsigned long flags;

	smp_mb(); /* every protected read is done before the count */
	local_irq_save(flags);
	this_cpu_ptr(sp->sda)->srcu_unlock_count[idx]++;
	local_irq_restore(flags);
}
EXPORT_SYMBOL_GPL(__srcu_read_unlock);

#define SRCU_RETRY_CHECK_DELAY 5

static void srcu_gp_start(struct srcu_struct *sp) __must_hold(sp->lock)
{
	struct srcu_data *sdp = this_cpu_ptr(sp->sda);
	int state;

	WARN_ON_ONCE(ULONG_CMP_GE(sp->srcu_gp_seq, sp->srcu_gp_seq_needed));
	spin_lock(&sdp->lock);
	rcu_segcblist_advance(&sdp->srcu_cblist, rcu_seq_current(&sp->srcu_gp_seq));
	(void)rcu_segcblist_accelerate(&sdp->srcu_cblist, rcu_seq_snap(&sp->srcu_gp_seq));
	spin_unlock(&sdp->lock);
	smp_mb(); /* the callbacks are accounted before the grace period starts */
	rcu_seq_start(&sp->srcu_gp_seq);
	state = rcu_seq_state(READ_ONCE(sp->srcu_gp_seq));
	WARN_ON_ONCE(state != 1);
}

static void srcu_queue_delayed_work_on(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
				       unsigned long delay)
{
	if (!per_cpu(srcu_online, cpu))
		cpu = WORK_CPU_UNBOUND;
	(void)queue_delayed_work_on(cpu, wq, dwork, delay);
}

static void srcu_schedule_cbs_sdp(struct srcu_data *sdp, unsigned long delay)
{
	srcu_queue_delayed_work_on(sdp->cpu, rcu_gp_wq, &sdp->work, delay);
}

static void srcu_schedule_cbs_snp(struct srcu_struct *sp, struct srcu_node *snp, unsigned long mask,
				  unsigned long delay)
{
	for (int cpu = snp->grplo; cpu <= snp->grphi; cpu++) {
		if (!(mask & (1UL << (cpu - snp->grplo))))
			continue;
		srcu_schedule_cbs_sdp(per_cpu_ptr(sp->sda, cpu), delay);
	}
}

static void srcu_gp_end(struct srcu_struct *sp) __no_thread_safety_analysis /* releases srcu_gp_mutex midway */
{
	unsigned long cbdelay;
	bool cbs;
	bool last_lvl;
	int cpu;
	unsigned long flags;
	unsigned long gpseq;
	int idx;
	unsigned long mask;
	struct srcu_data *sdp;
	struct srcu_node *snp;

	mutex_lock(&sp->srcu_cb_mutex);
	spin_lock_irq(&sp->lock);
	idx = rcu_seq_state(sp->srcu_gp_seq);
	WARN_ON_ONCE(idx != 2);
	cbdelay = srcu_get_delay(sp);
	sp->srcu_last_gp_end = (unsigned long)ktime_get_mono_fast_ns();
	rcu_seq_end(&sp->srcu_gp_seq);
	gpseq = rcu_seq_current(&sp->srcu_gp_seq);
	if (ULONG_CMP_LT(sp->srcu_gp_seq_needed_exp, gpseq))
		sp->srcu_gp_seq_needed_exp = gpseq;
	spin_unlock_irq(&sp->lock);
	mutex_unlock(&sp->srcu_gp_mutex);

	idx = (int)(rcu_seq_ctr(gpseq) % 4);
	for (snp = &sp->node[0]; snp < &sp->node[1]; snp++) {
		spin_lock_irq(&snp->lock);
		last_lvl = true;
		cbs = last_lvl && snp->srcu_have_cbs[idx] == gpseq;
		snp->srcu_have_cbs[idx] = gpseq;
		rcu_seq_set_state(&snp->srcu_have_cbs[idx], 1);
		if (ULONG_CMP_LT(snp->srcu_gp_seq_needed_exp, gpseq))
			snp->srcu_gp_seq_needed_exp = gpseq;
		mask = snp->srcu_data_have_cbs[idx];
		snp->srcu_data_have_cbs[idx] = 0;
		spin_unlock_irq(&snp->lock);
		if (cbs)
			srcu_schedule_cbs_snp(sp, snp, mask, cbdelay);
		if (last_lvl && !(gpseq & counter_wrap_check)) {
			/* Keep idle CPUs' numbers within half the counter range. */
			for (cpu = snp->grplo; cpu <= snp->grphi; cpu++) {
				sdp = per_cpu_ptr(sp->sda, cpu);
				spin_lock_irqsave(&sdp->lock, flags);
				if (ULONG_CMP_GE(gpseq, sdp->srcu_gp_seq_needed + 100))
					sdp->srcu_gp_seq_needed = gpseq;
				if (ULONG_CMP_GE(gpseq, sdp->srcu_gp_seq_needed_exp + 100))
					sdp->srcu_gp_seq_needed_exp = gpseq;
				spin_unlock_irqrestore(&sdp->lock, flags);
			}
		}
	}
	mutex_unlock(&sp->srcu_cb_mutex);

	spin_lock_irq(&sp->lock);
	gpseq = rcu_seq_current(&sp->srcu_gp_seq);
	if (!rcu_seq_state(gpseq) && ULONG_CMP_LT(gpseq, sp->srcu_gp_seq_needed)) {
		srcu_gp_start(sp);
		spin_unlock_irq(&sp->lock);
		srcu_queue_delayed_work_on(raw_smp_processor_id(), rcu_gp_wq, &sp->work, 0);
	} else {
		spin_unlock_irq(&sp->lock);
	}
}

static void srcu_funnel_exp_start(struct srcu_struct *sp, struct srcu_node *snp, unsigned long s)
{
	unsigned long flags;

	for (; snp; snp = snp->srcu_parent) {
		if (rcu_seq_done(&sp->srcu_gp_seq, s) || ULONG_CMP_GE(READ_ONCE(snp->srcu_gp_seq_needed_exp), s))
			return;
		spin_lock_irqsave(&snp->lock, flags);
		if (ULONG_CMP_GE(snp->srcu_gp_seq_needed_exp, s)) {
			spin_unlock_irqrestore(&snp->lock, flags);
			return;
		}
		WRITE_ONCE(snp->srcu_gp_seq_needed_exp, s);
		spin_unlock_irqrestore(&snp->lock, flags);
	}
	spin_lock_irqsave(&sp->lock, flags);
	if (ULONG_CMP_LT(sp->srcu_gp_seq_needed_exp, s))
		sp->srcu_gp_seq_needed_exp = s;
	spin_unlock_irqrestore(&sp->lock, flags);
}

static void srcu_funnel_gp_start(struct srcu_struct *sp, struct srcu_data *sdp, unsigned long s, bool do_norm)
{
	unsigned long flags;
	int idx = (int)(rcu_seq_ctr(s) % 4);
	struct srcu_node *snp;
	struct srcu_node *snp_leaf = sdp->mynode;
	unsigned long snp_seq;

	for (snp = snp_leaf; snp; snp = snp->srcu_parent) {
		if (rcu_seq_done(&sp->srcu_gp_seq, s) && snp != snp_leaf)
			return;
		spin_lock_irqsave(&snp->lock, flags);
		if (ULONG_CMP_GE(snp->srcu_have_cbs[idx], s)) {
			snp_seq = snp->srcu_have_cbs[idx];
			if (snp == snp_leaf && snp_seq == s)
				snp->srcu_data_have_cbs[idx] |= sdp->grpmask;
			spin_unlock_irqrestore(&snp->lock, flags);
			if (snp == snp_leaf && snp_seq != s) {
				/* Grace period s ended and its callbacks were scheduled: run these too. */
				srcu_schedule_cbs_sdp(sdp, do_norm ? 1 : 0);
				return;
			}
			if (!do_norm)
				srcu_funnel_exp_start(sp, snp, s);
			return;
		}
		snp->srcu_have_cbs[idx] = s;
		if (snp == snp_leaf)
			snp->srcu_data_have_cbs[idx] |= sdp->grpmask;
		if (!do_norm && ULONG_CMP_LT(snp->srcu_gp_seq_needed_exp, s))
			snp->srcu_gp_seq_needed_exp = s;
		spin_unlock_irqrestore(&snp->lock, flags);
	}

	spin_lock_irqsave(&sp->lock, flags);
	if (ULONG_CMP_LT(sp->srcu_gp_seq_needed, s))
		smp_store_release(&sp->srcu_gp_seq_needed, s);
	if (!do_norm && ULONG_CMP_LT(sp->srcu_gp_seq_needed_exp, s))
		sp->srcu_gp_seq_needed_exp = s;
	if (!rcu_seq_done(&sp->srcu_gp_seq, s) && rcu_seq_state(sp->srcu_gp_seq) == 0) {
		WARN_ON_ONCE(ULONG_CMP_GE(sp->srcu_gp_seq, sp->srcu_gp_seq_needed));
		srcu_gp_start(sp);
		(void)queue_delayed_work(rcu_gp_wq, &sp->work, srcu_get_delay(sp));
	}
	spin_unlock_irqrestore(&sp->lock, flags);
}

/* Whether bank idx emptied, retrying briefly (once more when expedited). */
static bool try_check_zero(struct srcu_struct *sp, int idx, int trycount)
{
	for (;;) {
		if (srcu_readers_active_idx_check(sp, idx))
			return true;
		if (--trycount + !srcu_get_delay(sp) <= 0)
			return false;
		udelay(SRCU_RETRY_CHECK_DELAY);
	}
}

static void srcu_flip(struct srcu_struct *sp)
{
	smp_mb(); /* the bank just checked is empty before new readers move */
	WRITE_ONCE(sp->srcu_idx, sp->srcu_idx + 1);
	smp_mb(); /* new readers use the new bank before the old one is checked */
}

static void srcu_advance_state(struct srcu_struct *sp) __no_thread_safety_analysis /* srcu_gp_end unlocks */
{
	int idx;

	mutex_lock(&sp->srcu_gp_mutex);
	idx = rcu_seq_state(smp_load_acquire(&sp->srcu_gp_seq));
	if (idx == 0) {
		spin_lock_irq(&sp->lock);
		if (ULONG_CMP_GE(sp->srcu_gp_seq, sp->srcu_gp_seq_needed)) {
			WARN_ON_ONCE(rcu_seq_state(sp->srcu_gp_seq));
			spin_unlock_irq(&sp->lock);
			mutex_unlock(&sp->srcu_gp_mutex);
			return;
		}
		idx = rcu_seq_state(READ_ONCE(sp->srcu_gp_seq));
		if (idx == 0)
			srcu_gp_start(sp);
		spin_unlock_irq(&sp->lock);
		if (idx != 0) {
			mutex_unlock(&sp->srcu_gp_mutex);
			return;
		}
	}
	if (rcu_seq_state(READ_ONCE(sp->srcu_gp_seq)) == 1) {
		idx = 1 ^ (int)(sp->srcu_idx & 1);
		if (!try_check_zero(sp, idx, 1)) {
			mutex_unlock(&sp->srcu_gp_mutex);
			return;
		}
		srcu_flip(sp);
		rcu_seq_set_state(&sp->srcu_gp_seq, 2);
	}
	if (rcu_seq_state(READ_ONCE(sp->srcu_gp_seq)) == 2) {
		idx = 1 ^ (int)(sp->srcu_idx & 1);
		if (!try_check_zero(sp, idx, 2)) {
			mutex_unlock(&sp->srcu_gp_mutex);
			return;
		}
		srcu_gp_end(sp); /* releases srcu_gp_mutex */
	}
}

static void srcu_invoke_callbacks(struct work_struct *work)
{
	bool more;
	struct rcu_cblist ready_cbs;
	struct rcu_head *rhp;
	struct srcu_data *sdp = container_of(work, struct srcu_data, work.work);
	struct srcu_struct *sp = sdp->sp;

	rcu_cblist_init(&ready_cbs);
	spin_lock_irq(&sdp->lock);
	rcu_segcblist_advance(&sdp->srcu_cblist, rcu_seq_current(&sp->srcu_gp_seq));
	if (sdp->srcu_cblist_invoking || !rcu_segcblist_ready_cbs(&sdp->srcu_cblist)) {
		spin_unlock_irq(&sdp->lock);
		return;
	}
	sdp->srcu_cblist_invoking = true;
	rcu_segcblist_extract_done_cbs(&sdp->srcu_cblist, &ready_cbs);
	spin_unlock_irq(&sdp->lock);
	for (rhp = rcu_cblist_dequeue(&ready_cbs); rhp; rhp = rcu_cblist_dequeue(&ready_cbs)) {
		local_bh_disable();
		rhp->func(rhp);
		local_bh_enable();
	}
	spin_lock_irq(&sdp->lock);
	rcu_segcblist_insert_count(&sdp->srcu_cblist, &ready_cbs);
	(void)rcu_segcblist_accelerate(&sdp->srcu_cblist, rcu_seq_snap(&sp->srcu_gp_seq));
	sdp->srcu_cblist_invoking = false;
	more = rcu_segcblist_ready_cbs(&sdp->srcu_cblist);
	spin_unlock_irq(&sdp->lock);
	if (more)
		srcu_schedule_cbs_sdp(sdp, 0);
}

static void srcu_reschedule(struct srcu_struct *sp, unsigned long delay)
{
	bool pushgp = true;

	spin_lock_irq(&sp->lock);
	if (ULONG_CMP_GE(sp->srcu_gp_seq, sp->srcu_gp_seq_needed)) {
		if (!WARN_ON_ONCE(rcu_seq_state(sp->srcu_gp_seq)))
			pushgp = false; /* all requests served: the domain goes idle */
	} else if (!rcu_seq_state(sp->srcu_gp_seq)) {
		srcu_gp_start(sp);
	}
	spin_unlock_irq(&sp->lock);
	if (pushgp)
		(void)queue_delayed_work(rcu_gp_wq, &sp->work, delay);
}

void process_srcu(struct work_struct *work)
{
	struct srcu_struct *sp = container_of(work, struct srcu_struct, work.work);

	srcu_advance_state(sp);
	srcu_reschedule(sp, srcu_get_delay(sp));
}
EXPORT_SYMBOL_GPL(process_srcu);

static void __call_srcu(struct srcu_struct *sp, struct rcu_head *rhp, rcu_callback_t func, bool do_norm)
{
	unsigned long flags;
	bool needexp = false;
	bool needgp = false;
	unsigned long s;
	struct srcu_data *sdp;

	check_init_srcu_struct(sp);
	rhp->func = func;
	local_irq_save(flags);
	sdp = this_cpu_ptr(sp->sda);
	spin_lock(&sdp->lock);
	rcu_segcblist_enqueue(&sdp->srcu_cblist, rhp, false);
	rcu_segcblist_advance(&sdp->srcu_cblist, rcu_seq_current(&sp->srcu_gp_seq));
	s = rcu_seq_snap(&sp->srcu_gp_seq);
	(void)rcu_segcblist_accelerate(&sdp->srcu_cblist, s);
	if (ULONG_CMP_LT(sdp->srcu_gp_seq_needed, s)) {
		sdp->srcu_gp_seq_needed = s;
		needgp = true;
	}
	if (!do_norm && ULONG_CMP_LT(sdp->srcu_gp_seq_needed_exp, s)) {
		sdp->srcu_gp_seq_needed_exp = s;
		needexp = true;
	}
	spin_unlock(&sdp->lock);
	local_irq_restore(flags);
	if (needgp)
		srcu_funnel_gp_start(sp, sdp, s, do_norm);
	else if (needexp)
		srcu_funnel_exp_start(sp, sdp->mynode, s);
}

void call_srcu(struct srcu_struct *sp, struct rcu_head *rhp, rcu_callback_t func)
{
	__call_srcu(sp, rhp, func, true);
}
EXPORT_SYMBOL_GPL(call_srcu);

static void __synchronize_srcu(struct srcu_struct *sp, bool do_norm)
{
	struct rcu_synchronize rcu;

	if (rcu_scheduler_active == RCU_SCHEDULER_INACTIVE)
		return; /* one task: no reader can be in the way */
	check_init_srcu_struct(sp);
	init_completion(&rcu.completion);
	__call_srcu(sp, &rcu.head, wakeme_after_rcu, do_norm);
	wait_for_completion(&rcu.completion);
	smp_mb(); /* the grace period is ordered before the caller's later accesses */
}

void synchronize_srcu_expedited(struct srcu_struct *sp)
{
	__synchronize_srcu(sp, rcu_gp_is_normal());
}
EXPORT_SYMBOL_GPL(synchronize_srcu_expedited);

/* No callbacks pending here and no grace period for a while: expediting is cheap. */
static bool srcu_might_be_idle(struct srcu_struct *sp)
{
	unsigned long curseq;
	unsigned long flags;
	struct srcu_data *sdp;
	unsigned long t;

	local_irq_save(flags);
	sdp = this_cpu_ptr(sp->sda);
	if (rcu_segcblist_pend_cbs(&sdp->srcu_cblist)) {
		local_irq_restore(flags);
		return false;
	}
	local_irq_restore(flags);
	t = (unsigned long)ktime_get_mono_fast_ns();
	if (exp_holdoff == 0 || ULONG_CMP_LT(t, READ_ONCE(sp->srcu_last_gp_end) + exp_holdoff))
		return false;
	curseq = rcu_seq_current(&sp->srcu_gp_seq);
	smp_mb(); /* the sequence is read before the request */
	if (ULONG_CMP_LT(curseq, READ_ONCE(sp->srcu_gp_seq_needed)))
		return false;
	smp_mb(); /* the request is read before the sequence again */
	if (curseq != rcu_seq_current(&sp->srcu_gp_seq))
		return false;
	return true;
}

void synchronize_srcu(struct srcu_struct *sp)
{
	if (srcu_might_be_idle(sp) || rcu_gp_is_expedited())
		synchronize_srcu_expedited(sp);
	else
		__synchronize_srcu(sp, true);
}
EXPORT_SYMBOL_GPL(synchronize_srcu);

static void srcu_barrier_cb(struct rcu_head *rhp)
{
	struct srcu_data *sdp = container_of(rhp, struct srcu_data, srcu_barrier_head);
	struct srcu_struct *sp = sdp->sp;

	if (atomic_dec_and_test(&sp->srcu_barrier_cpu_cnt))
		complete(&sp->srcu_barrier_completion);
}

void srcu_barrier(struct srcu_struct *sp)
{
	int cpu;
	struct srcu_data *sdp;
	unsigned long s = rcu_seq_snap(&sp->srcu_barrier_seq);

	check_init_srcu_struct(sp);
	mutex_lock(&sp->srcu_barrier_mutex);
	if (rcu_seq_done(&sp->srcu_barrier_seq, s)) {
		smp_mb(); /* the other caller's barrier is ordered before our return */
		mutex_unlock(&sp->srcu_barrier_mutex);
		return;
	}
	rcu_seq_start(&sp->srcu_barrier_seq);
	init_completion(&sp->srcu_barrier_completion);
	atomic_set(&sp->srcu_barrier_cpu_cnt, 1);
	for_each_possible_cpu(cpu) {
		sdp = per_cpu_ptr(sp->sda, cpu);
		spin_lock_irq(&sdp->lock);
		atomic_inc(&sp->srcu_barrier_cpu_cnt);
		sdp->srcu_barrier_head.func = srcu_barrier_cb;
		if (!rcu_segcblist_entrain(&sdp->srcu_cblist, &sdp->srcu_barrier_head, false))
			atomic_dec(&sp->srcu_barrier_cpu_cnt);
		spin_unlock_irq(&sdp->lock);
	}
	if (atomic_dec_and_test(&sp->srcu_barrier_cpu_cnt))
		complete(&sp->srcu_barrier_completion);
	wait_for_completion(&sp->srcu_barrier_completion);
	rcu_seq_end(&sp->srcu_barrier_seq);
	mutex_unlock(&sp->srcu_barrier_mutex);
}
EXPORT_SYMBOL_GPL(srcu_barrier);

unsigned long srcu_batches_completed(struct srcu_struct *sp) { return sp->srcu_idx; }
EXPORT_SYMBOL_GPL(srcu_batches_completed);

void srcu_online_cpu(unsigned int cpu) { WRITE_ONCE(per_cpu(srcu_online, cpu), true); }
void srcu_offline_cpu(unsigned int cpu) { WRITE_ONCE(per_cpu(srcu_online, cpu), false); }

void srcutorture_get_gp_data(int test_type, struct srcu_struct *sp, int *flags, unsigned long *gp_seq)
{
	if (test_type != 4) /* the sleepable-RCU test type */
		return;
	*flags = 0;
	*gp_seq = rcu_seq_current(&sp->srcu_gp_seq);
}
EXPORT_SYMBOL_GPL(srcutorture_get_gp_data);

void srcu_torture_stats_print(struct srcu_struct *sp, const char *tt, const char *tf)
{
	int cpu;
	int idx = (int)(sp->srcu_idx & 0x1);
	long s0 = 0;
	long s1 = 0;

	pr_alert("%s%s Tree SRCU g%ld per-CPU(idx=%d):", tt, tf, (long)rcu_seq_current(&sp->srcu_gp_seq), idx);
	for_each_possible_cpu(cpu) {
		struct srcu_data *sdp = per_cpu_ptr(sp->sda, cpu);
		unsigned long u0 = READ_ONCE(sdp->srcu_unlock_count[!idx]);
		unsigned long u1 = READ_ONCE(sdp->srcu_unlock_count[idx]);

		smp_rmb(); /* unlocks before locks, so a reader in flight counts */
		long c0 = (long)(READ_ONCE(sdp->srcu_lock_count[!idx]) - u0);
		long c1 = (long)(READ_ONCE(sdp->srcu_lock_count[idx]) - u1);

		pr_cont(" %d(%ld,%ld %1p)", cpu, c0, c1, rcu_segcblist_first_cb(&sdp->srcu_cblist));
		s0 += c0;
		s1 += c1;
	}
	pr_cont(" T(%ld,%ld)\n", s0, s1);
}
EXPORT_SYMBOL_GPL(srcu_torture_stats_print);

static int __init srcu_bootup_announce(void)
{
	pr_info("Hierarchical SRCU implementation.\n");
	if (exp_holdoff != 25000)
		pr_info("\tNon-default auto-expedite holdoff of %lu ns.\n", exp_holdoff);
	return 0;
}
early_initcall(srcu_bootup_announce);

} /* extern "C" */
