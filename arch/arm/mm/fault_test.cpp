// SPDX-License-Identifier: GPL-2.0
/*
 * The test option "kernel_fault_test": process 1 starts a kernel thread
 * that reads address 0, a kernel fault with no exception-table entry. Its
 * oops ends only that thread; process 1 reports the thread's exit code and
 * goes on with the start-up.
 */
#include <norva/completion.h>
#include <norva/err.h>
#include <norva/init.h>
#include <norva/kthread.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/task.h>

static bool fault_test_on __initdata;

static int __init kernel_fault_test_setup(char *str)
{
	fault_test_on = true;
	return 1;
}
__setup("kernel_fault_test", kernel_fault_test_setup);

static int fault_test_fn(void *started)
{
	complete(static_cast<struct completion *>(started));
	return *(volatile int *)nullptr;
}

static int __init kernel_fault_test_run(void)
{
	struct completion started;
	struct task_struct *t;

	if (!fault_test_on)
		return 0;
	init_completion(&started);
	t = kthread_create(fault_test_fn, &started, "fault_test");
	if (IS_ERR(t)) {
		pr_err("kernel_fault_test: FAILED: cannot create the thread (%ld)\n", PTR_ERR(t));
		return 0;
	}
	get_task_struct(t);
	wake_up_process(t);
	/* Stopping it before it runs would skip its function. */
	wait_for_completion(&started);
	int code = kthread_stop(t);
	pr_info("kernel_fault_test: %s ended with exit code %d; process 1 goes on\n", t->comm, code);
	put_task_struct(t);
	return 0;
}
late_initcall(kernel_fault_test_run);
