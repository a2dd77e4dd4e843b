// SPDX-License-Identifier: GPL-2.0
/*
 * Test options of the lockup detectors, each starting a kernel thread at
 * the end of start-up:
 * - "softlockup_test=N": the thread "softlockup_test" keeps its CPU for N
 *   seconds without scheduling (the kernel is not preemptible), while
 *   interrupts run; process 1 waits for it, then goes on.
 * - "hung_task_test=N": the thread "hung_task_test" sleeps uninterruptibly
 *   for N seconds and ends; start-up does not wait for it.
 */
#include <norva/completion.h>
#include <norva/err.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kstrtox.h>
#include <norva/kthread.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <asm/processor.h>

static unsigned int softlockup_test_secs __initdata;
static unsigned int hung_task_test_secs;

static int __init softlockup_test_setup(char *str)
{
	return kstrtouint(str, 0, &softlockup_test_secs) == 0;
}
__setup("softlockup_test=", softlockup_test_setup);

static int __init hung_task_test_setup(char *str)
{
	return kstrtouint(str, 0, &hung_task_test_secs) == 0;
}
__setup("hung_task_test=", hung_task_test_setup);

struct spin_args {
	struct completion done;
	unsigned long secs;
};

static int softlockup_test_fn(void *data)
{
	struct spin_args *args = static_cast<struct spin_args *>(data);
	unsigned long end = jiffies + args->secs * HZ;

	pr_info("softlockup_test: keeping CPU %d for %lu seconds\n", raw_smp_processor_id(),
		args->secs);
	while (time_before(jiffies, end))
		cpu_relax();
	pr_info("softlockup_test: CPU %d released\n", raw_smp_processor_id());
	complete(&args->done);
	return 0;
}

static int hung_task_test_fn(void *data)
{
	pr_info("hung_task_test: sleeping uninterruptibly for %u seconds\n", hung_task_test_secs);
	schedule_timeout_uninterruptible((long)hung_task_test_secs * HZ);
	pr_info("hung_task_test: awake\n");
	return 0;
}

static int __init lockup_test_run(void)
{
	if (softlockup_test_secs) {
		struct spin_args args;
		struct task_struct *t;

		init_completion(&args.done);
		args.secs = softlockup_test_secs;
		t = kthread_run(softlockup_test_fn, &args, "softlockup_test");
		if (IS_ERR(t))
			pr_err("softlockup_test: FAILED: cannot create the thread (%ld)\n", PTR_ERR(t));
		else
			wait_for_completion(&args.done);
	}
	if (hung_task_test_secs) {
		struct task_struct *t = kthread_run(hung_task_test_fn, nullptr, "hung_task_test");

		if (IS_ERR(t))
			pr_err("hung_task_test: FAILED: cannot create the thread (%ld)\n", PTR_ERR(t));
	}
	return 0;
}
late_initcall(lockup_test_run);
