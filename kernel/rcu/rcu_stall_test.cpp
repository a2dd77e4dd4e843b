// SPDX-License-Identifier: GPL-2.0
/*
 * The test option "rcu_stall_test=N": at the end of start-up a kernel
 * thread "rcu_stall_test" queues a callback and yields (never sleeping,
 * so the CPU does not go idle) until the grace period it asked for is in
 * progress, then keeps its CPU N seconds with bottom halves disabled: the
 * kernel is not preemptible and the softirq cannot report the CPU's
 * quiescent state, so the stall warning reports the CPU once the stall
 * timeout (rcupdate.rcu_cpu_stall_timeout, at least 3 s) has passed.
 * Process 1 waits for it, then for the grace period, and goes on.
 */
#define pr_fmt(fmt) "rcu_stall_test: " fmt

#include <norva/completion.h>
#include <norva/err.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/jiffies.h>
#include <norva/kstrtox.h>
#include <norva/kthread.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <asm/processor.h>

static unsigned int rcu_stall_test_secs __initdata;

static int __init rcu_stall_test_setup(char *str)
{
	return kstrtouint(str, 0, &rcu_stall_test_secs) == 0;
}
__setup("rcu_stall_test=", rcu_stall_test_setup);

struct rcu_stall_args {
	struct completion done;
	unsigned long secs;
	struct rcu_head head;
};

static void rcu_stall_test_cb(struct rcu_head *head) {}

static int rcu_stall_test_fn(void *data)
{
	struct rcu_stall_args *a = static_cast<struct rcu_stall_args *>(data);
	unsigned long end;

	call_rcu(&a->head, rcu_stall_test_cb);
	while (!(rcu_get_gp_seq() & 0x3))
		schedule(); /* still runnable: a yield to the grace-period thread */
	local_bh_disable();
	pr_info("keeping CPU %d for %lu seconds without a quiescent state\n", raw_smp_processor_id(), a->secs);
	end = jiffies + a->secs * HZ;
	while (time_before(jiffies, end))
		cpu_relax();
	local_bh_enable();
	pr_info("CPU %d released\n", raw_smp_processor_id());
	complete(&a->done);
	return 0;
}

static int __init rcu_stall_test_run(void)
{
	struct rcu_stall_args a;
	struct task_struct *t;

	if (!rcu_stall_test_secs)
		return 0;
	init_completion(&a.done);
	a.secs = rcu_stall_test_secs;
	t = kthread_run(rcu_stall_test_fn, &a, "rcu_stall_test");
	if (IS_ERR(t)) {
		pr_err("FAILED: cannot create the thread (%ld)\n", PTR_ERR(t));
		return 0;
	}
	wait_for_completion(&a.done);
	rcu_barrier(); /* the callback on this stack has run */
	return 0;
}
late_initcall(rcu_stall_test_run);
