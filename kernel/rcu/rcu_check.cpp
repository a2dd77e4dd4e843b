// SPDX-License-Identifier: GPL-2.0
/*
 * The start-up test of the boot option "rcu_check": process 1 waits for
 * grace periods of both flavours, for callbacks and barriers, for an
 * expedited grace period and for sleepable RCU, and prints one line per
 * check, then "rcu_check: passed" or a FAILED line.
 */
#define pr_fmt(fmt) "rcu_check: " fmt

#include <norva/atomic.h>
#include <norva/completion.h>
#include <norva/delay.h>
#include <norva/err.h>
#include <norva/init.h>
#include <norva/kthread.h>
#include <norva/printk.h>
#include <norva/rcupdate_wait.h>
#include <norva/sched.h>
#include <norva/srcu.h>

#include "rcu.h"

static bool rcu_check_on __initdata;

static int __init rcu_check_setup(char *str)
{
	rcu_check_on = true;
	return 1;
}
__setup("rcu_check", rcu_check_setup);

#define RCU_CHECK_CBS 1000

static atomic_t rcu_check_ran;
static struct rcu_head rcu_check_heads[RCU_CHECK_CBS];

static void rcu_check_cb(struct rcu_head *head)
{
	atomic_inc(&rcu_check_ran);
}

/* One full grace period of the flavour that crf posts to, whatever the CPU count. */
static void __init rcu_check_wait_gp(call_rcu_func_t crf)
{
	struct rcu_synchronize rs;

	__wait_rcu_gp(false, 1, &crf, &rs);
}

static bool __init rcu_check_callbacks_and_barrier(call_rcu_func_t crf, void (*barrier_fn)(void), const char *name)
{
	int early;
	int late;

	atomic_set(&rcu_check_ran, 0);
	for (int i = 0; i < RCU_CHECK_CBS; i++)
		crf(&rcu_check_heads[i], rcu_check_cb);
	/* No quiescent state of this CPU has passed: nothing may have run. */
	early = atomic_read(&rcu_check_ran);
	barrier_fn();
	late = atomic_read(&rcu_check_ran);
	pr_info("%s: %d of %d callbacks ran before a grace period, %d after the barrier\n", name, early,
		RCU_CHECK_CBS, late);
	return early == 0 && late == RCU_CHECK_CBS;
}

/* Sleepable RCU: a reader that sleeps holds up synchronize_srcu until it leaves. */
struct srcu_reader_args {
	struct srcu_struct *sp;
	struct completion entered;
	atomic_t left;
};

static int rcu_check_srcu_reader(void *data)
{
	struct srcu_reader_args *a = static_cast<struct srcu_reader_args *>(data);
	int idx = srcu_read_lock(a->sp);

	complete(&a->entered);
	msleep(100);
	atomic_set(&a->left, 1);
	srcu_read_unlock(a->sp, idx);
	return 0;
}

static bool __init rcu_check_srcu(void)
{
	static struct srcu_struct ss;
	struct srcu_reader_args a;
	struct task_struct *t;
	bool ok;
	int waited;

	if (init_srcu_struct(&ss)) {
		pr_err("FAILED: init_srcu_struct\n");
		return false;
	}
	a.sp = &ss;
	init_completion(&a.entered);
	atomic_set(&a.left, 0);
	t = kthread_run(rcu_check_srcu_reader, &a, "srcu_reader");
	if (IS_ERR(t)) {
		pr_err("FAILED: cannot create the reader (%ld)\n", PTR_ERR(t));
		return false;
	}
	wait_for_completion(&a.entered);
	synchronize_srcu(&ss);
	waited = atomic_read(&a.left);
	atomic_set(&rcu_check_ran, 0);
	for (int i = 0; i < 10; i++)
		call_srcu(&ss, &rcu_check_heads[i], rcu_check_cb);
	srcu_barrier(&ss);
	ok = waited == 1 && atomic_read(&rcu_check_ran) == 10;
	pr_info("srcu: synchronize_srcu %s its sleeping reader; %d of 10 callbacks ran after srcu_barrier\n",
		waited ? "waited for" : "did not wait for", atomic_read(&rcu_check_ran));
	cleanup_srcu_struct(&ss);
	return ok;
}

static int __init rcu_check_run(void)
{
	bool ok = true;
	unsigned long before;
	unsigned long after;
	unsigned long cookie;

	if (!rcu_check_on)
		return 0;

	/* Enough grace periods to carry the counter, which starts at -300, across the wrap. */
	before = rcu_get_gp_seq();
	cookie = get_state_synchronize_rcu();
	for (int i = 0; i < 310; i++)
		rcu_check_wait_gp(call_rcu_sched);
	after = rcu_get_gp_seq();
	pr_info("rcu_sched: 310 grace periods took gp_seq from %#lx to %#lx\n", before, after);
	if (rcu_seq_ctr(after - before) < 310 || !rcu_seq_done(&after, cookie) || after >= before) {
		pr_err("FAILED: the grace-period counter did not advance across the wrap\n");
		ok = false;
	}
	cond_synchronize_rcu(cookie); /* its grace period has passed: returns at once */

	before = rcu_bh_get_gp_seq();
	rcu_check_wait_gp(call_rcu_bh);
	after = rcu_bh_get_gp_seq();
	pr_info("rcu_bh: a grace period took gp_seq from %#lx to %#lx\n", before, after);
	ok = ok && ULONG_CMP_LT(before, after);

	ok = rcu_check_callbacks_and_barrier(call_rcu, rcu_barrier, "rcu_sched") && ok;
	ok = rcu_check_callbacks_and_barrier(call_rcu_bh, rcu_barrier_bh, "rcu_bh") && ok;
	rcu_barrier(); /* nothing queued: the barrier still returns */

	before = rcu_exp_batches_completed();
	synchronize_rcu_expedited();
	synchronize_sched();
	synchronize_rcu_bh();
	after = rcu_exp_batches_completed();
	pr_info("expedited and normal synchronous waits returned (expedited sequence %#lx to %#lx)\n", before,
		after);

	ok = rcu_check_srcu() && ok;
	if (ok)
		pr_info("passed\n");
	else
		pr_err("FAILED\n");
	return 0;
}
late_initcall(rcu_check_run);
