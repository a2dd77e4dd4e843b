// SPDX-License-Identifier: GPL-2.0
/*
 * The reader fast-path gate: readers take a fast path while it is open; a
 * writer closes it and waits a grace period, and it reopens one grace
 * period after the last writer leaves.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/rcu_sync.h>
#include <norva/rcupdate.h>
#include <norva/string.h>

/*
 * Every flavour waits with the sched flavour: in
 * a kernel that is not preemptible a sched grace period also ends every
 * section with softirqs or preemption off, so it covers the other two.
 */
static void rcu_sync_wait_gp(struct rcu_sync *rsp)
{
	synchronize_sched();
}

static void rcu_sync_call(struct rcu_sync *rsp)
{
	call_rcu_sched(&rsp->cb_head, rcu_sync_func);
}

extern "C" {

void rcu_sync_init(struct rcu_sync *rsp, enum rcu_sync_type type)
{
	memset(rsp, 0, sizeof(*rsp));
	init_waitqueue_head(&rsp->gp_wait);
	rsp->gp_type = type;
}

void rcu_sync_enter_start(struct rcu_sync *rsp) __no_thread_safety_analysis /* nothing else runs yet */
{
	rsp->gp_count++;
	rsp->gp_state = GP_PASSED;
}

void rcu_sync_enter(struct rcu_sync *rsp)
{
	bool need_wait, need_sync;

	{
		nv::guard<spinlock_t, nv::irq> g(&rsp->gp_wait.lock);
		need_wait = rsp->gp_count++ != 0;
		need_sync = rsp->gp_state == GP_IDLE;
		if (need_sync)
			rsp->gp_state = GP_PENDING;
	}
	/* A later writer finds the gate busy, so it was not idle. */
	BUG_ON(need_wait && need_sync);
	if (need_sync) {
		rcu_sync_wait_gp(rsp);
		/* Only the first writer stores here: the others wait for this value. */
		WRITE_ONCE(rsp->gp_state, GP_PASSED);
		wake_up_all(&rsp->gp_wait);
	} else if (need_wait) {
		wait_event(rsp->gp_wait, READ_ONCE(rsp->gp_state) == GP_PASSED);
	} else {
		/* The gate is still closed, its reopening callback pending: it will
		 * see gp_count and leave the gate as it is. */
		BUG_ON(READ_ONCE(rsp->gp_state) != GP_PASSED);
	}
}
EXPORT_SYMBOL_GPL(rcu_sync_enter);

void rcu_sync_func(struct callback_head *rhp)
{
	struct rcu_sync *rsp = container_of(rhp, struct rcu_sync, cb_head);
	nv::guard<spinlock_t, nv::irqsave> g(&rsp->gp_wait.lock);

	BUG_ON(rsp->gp_state != GP_PASSED);
	BUG_ON(rsp->cb_state == CB_IDLE);
	if (rsp->gp_count) {
		/* A writer came in meanwhile: the gate stays closed. */
		rsp->cb_state = CB_IDLE;
	} else if (rsp->cb_state == CB_REPLAY) {
		/* Reopen only a full grace period after the latest exit. */
		rsp->cb_state = CB_PENDING;
		rcu_sync_call(rsp);
	} else {
		rsp->cb_state = CB_IDLE;
		WRITE_ONCE(rsp->gp_state, GP_IDLE);
	}
	/* rcu_sync_dtor may wait for the callback to have finished. */
	if (rsp->cb_state == CB_IDLE)
		wake_up_all_locked(&rsp->gp_wait);
}

void rcu_sync_exit(struct rcu_sync *rsp)
{
	nv::guard<spinlock_t, nv::irq> g(&rsp->gp_wait.lock);

	if (--rsp->gp_count)
		return;
	if (rsp->cb_state == CB_IDLE) {
		rsp->cb_state = CB_PENDING;
		rcu_sync_call(rsp);
	} else if (rsp->cb_state == CB_PENDING) {
		rsp->cb_state = CB_REPLAY;
	}
}
EXPORT_SYMBOL_GPL(rcu_sync_exit);

static bool rcu_sync_cb_idle(struct rcu_sync *rsp)
{
	nv::guard<spinlock_t, nv::irq> g(&rsp->gp_wait.lock);
	return rsp->cb_state == CB_IDLE;
}

void rcu_sync_dtor(struct rcu_sync *rsp)
{
	int cb_state;

	BUG_ON(READ_ONCE(rsp->gp_count));
	{
		nv::guard<spinlock_t, nv::irq> g(&rsp->gp_wait.lock);
		/* The pending callback is the last one: no requeue is wanted. */
		if (rsp->cb_state == CB_REPLAY)
			rsp->cb_state = CB_PENDING;
		cb_state = rsp->cb_state;
	}
	/* The callback wakes gp_wait once it has finished with the record. */
	if (cb_state != CB_IDLE)
		wait_event(rsp->gp_wait, rcu_sync_cb_idle(rsp));
}
EXPORT_SYMBOL_GPL(rcu_sync_dtor);

} /* extern "C" */
