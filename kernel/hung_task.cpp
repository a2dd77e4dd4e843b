// SPDX-License-Identifier: GPL-2.0
/*
 * The hung-task detector: the kernel thread "khungtaskd" periodically
 * scans all threads for ones that slept uninterruptibly, without being
 * switched, for longer than the time-out, and reports them.
 */
#include <norva/atomic.h>
#include <norva/err.h>
#include <norva/export.h>
#include <norva/freezer.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/kthread.h>
#include <norva/nmi.h>
#include <norva/notifier.h>
#include <norva/panic.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/string.h>
#include <norva/suspend.h>
#include <norva/sysctl.h>
#include <norva/utsname.h>

/* The distribution's fixed version suffix of the report; this build has none. */
#define HUNG_TASK_VERSION_TAG ""
/* Jiffies of scanning between breaks of the RCU read-side section. */
#define HUNG_TASK_LOCK_BREAK (HZ / 10)

extern "C" {
int sysctl_hung_task_check_count = 32768;
unsigned long sysctl_hung_task_timeout_secs = 120;
unsigned long sysctl_hung_task_check_interval_secs;
int sysctl_hung_task_warnings = 10;
unsigned int sysctl_hung_task_panic;
}

static int did_panic;
static bool hung_task_call_panic;
static atomic_t reset_hung_task = ATOMIC_INIT(0);
static bool hung_detector_suspended;
static struct task_struct *watchdog_task;

static int __init hung_task_panic_setup(char *str)
{
	unsigned int v;
	int rc = kstrtouint(str, 0, &v);

	if (rc)
		return rc;
	sysctl_hung_task_panic = v;
	return 1;
}
__setup("hung_task_panic=", hung_task_panic_setup);

static int hung_task_panic(struct notifier_block *nb, unsigned long event, void *data)
{
	did_panic = 1;
	return NOTIFY_DONE;
}

static struct notifier_block panic_block = {
	.notifier_call = hung_task_panic,
	.next = nullptr,
	.priority = 0,
};

static void check_hung_task(struct task_struct *t, unsigned long timeout)
{
	unsigned long switch_count = t->nvcsw + t->nivcsw;

	/* Frozen tasks and tasks the freezer skips sleep by design. */
	if (unlikely(t->flags & (PF_FROZEN | PF_FREEZER_SKIP)))
		return;
	/* A task that was never switched has just been created: leave it. */
	if (unlikely(!switch_count))
		return;

	if (switch_count != t->last_switch_count) {
		t->last_switch_count = switch_count;
		t->last_switch_time = jiffies;
		return;
	}
	if (time_after(t->last_switch_time + timeout * HZ, jiffies))
		return;

	if (sysctl_hung_task_panic) {
		console_loglevel = 15;
		hung_task_call_panic = true;
	}

	if (sysctl_hung_task_warnings) {
		const char *version = init_utsname()->version;

		if (sysctl_hung_task_warnings > 0)
			sysctl_hung_task_warnings--;
		pr_err("INFO: task %s:%d blocked for more than %ld seconds.\n", t->comm, t->pid,
		       (long)timeout);
		pr_err("      %s %s %.*s%s\n", print_tainted(), init_utsname()->release,
		       (int)strcspn(version, " "), version, HUNG_TASK_VERSION_TAG);
		pr_err("\"echo 0 > /proc/sys/kernel/hung_task_timeout_secs\" disables this message.\n");
		sched_show_task(t);
	}
	touch_nmi_watchdog();
}

/*
 * Leaves the RCU section for a moment, holding the process and thread;
 * false when either exited meanwhile, ending the scan.
 */
static bool rcu_lock_break(struct task_struct *g, struct task_struct *t)
{
	bool can_cont;

	get_task_struct(g);
	get_task_struct(t);
	rcu_read_unlock();
	cond_resched();
	rcu_read_lock();
	can_cont = g->thread_pid && t->thread_pid;
	put_task_struct(t);
	put_task_struct(g);
	return can_cont;
}

static void check_hung_uninterruptible_tasks(unsigned long timeout)
{
	int max_count = sysctl_hung_task_check_count;
	unsigned long last_break = jiffies;
	struct task_struct *g, *t;

	if (test_taint(TAINT_DIE) || did_panic)
		return;

	hung_task_call_panic = false;
	rcu_read_lock();
	for_each_process(g) {
		for_each_thread(g, t) {
			if (!max_count--)
				goto unlock;
			if (time_after(jiffies, last_break + HUNG_TASK_LOCK_BREAK)) {
				if (!rcu_lock_break(g, t))
					goto unlock;
				last_break = jiffies;
			}
			/* Exactly uninterruptible: killable sleeps are left out. */
			if (READ_ONCE(t->state) == TASK_UNINTERRUPTIBLE)
				check_hung_task(t, timeout);
		}
	}
unlock:
	rcu_read_unlock();
	if (hung_task_call_panic)
		panic("hung_task: blocked tasks");
}

static long hung_timeout_jiffies(unsigned long last_checked, unsigned long timeout)
{
	/* timeout of 0 disables the scan. */
	return timeout ? (long)(last_checked - jiffies + timeout * HZ) : MAX_SCHEDULE_TIMEOUT;
}

extern "C" int proc_dohung_task_timeout_secs(struct ctl_table *table, int write,
					     void __user *buffer, size_t *lenp, loff_t *ppos)
{
	int ret = proc_doulongvec_minmax(table, write, buffer, lenp, ppos);

	if (ret || !write)
		return ret;
	wake_up_process(watchdog_task);
	return ret;
}

extern "C" void reset_hung_task_detector(void)
{
	atomic_set(&reset_hung_task, 1);
}
EXPORT_SYMBOL_GPL(reset_hung_task_detector);

static int hungtask_pm_notify(struct notifier_block *self, unsigned long action, void *hcpu)
{
	switch (action) {
	case PM_SUSPEND_PREPARE:
	case PM_HIBERNATION_PREPARE:
	case PM_RESTORE_PREPARE:
		hung_detector_suspended = true;
		break;
	case PM_POST_SUSPEND:
	case PM_POST_HIBERNATION:
	case PM_POST_RESTORE:
		hung_detector_suspended = false;
		break;
	default:
		break;
	}
	return NOTIFY_OK;
}

static struct notifier_block hungtask_pm_nb = {
	.notifier_call = hungtask_pm_notify,
	.next = nullptr,
	.priority = 0,
};

static int watchdog(void *dummy)
{
	unsigned long hung_last_checked = jiffies;

	set_user_nice(current, 0);
	for (;;) {
		unsigned long timeout = READ_ONCE(sysctl_hung_task_timeout_secs);
		unsigned long interval = READ_ONCE(sysctl_hung_task_check_interval_secs);
		long t;

		if (interval == 0 || interval > timeout)
			interval = timeout;
		t = hung_timeout_jiffies(hung_last_checked, interval);
		if (t <= 0) {
			if (!atomic_xchg(&reset_hung_task, 0) && !hung_detector_suspended)
				check_hung_uninterruptible_tasks(timeout);
			hung_last_checked = jiffies;
			continue;
		}
		schedule_timeout_interruptible(t);
	}
	return 0;
}

static unsigned long hung_task_timeout_max = 8589934;
static int neg_one = -1;
static int zero;
static int one = 1;

static struct ctl_table hung_task_sysctls[] = {
	{ "hung_task_panic", &sysctl_hung_task_panic, sizeof(int), 0644, nullptr,
	  proc_dointvec_minmax, nullptr, &zero, &one },
	{ "hung_task_check_count", &sysctl_hung_task_check_count, sizeof(int), 0644, nullptr,
	  proc_dointvec_minmax, nullptr, &zero, nullptr },
	{ "hung_task_timeout_secs", &sysctl_hung_task_timeout_secs, sizeof(unsigned long), 0644,
	  nullptr, proc_dohung_task_timeout_secs, nullptr, nullptr, &hung_task_timeout_max },
	{ "hung_task_check_interval_secs", &sysctl_hung_task_check_interval_secs,
	  sizeof(unsigned long), 0644, nullptr, proc_dohung_task_timeout_secs, nullptr, nullptr,
	  &hung_task_timeout_max },
	{ "hung_task_warnings", &sysctl_hung_task_warnings, sizeof(int), 0644, nullptr,
	  proc_dointvec_minmax, nullptr, &neg_one, nullptr },
	{},
};

static int __init hung_task_init(void)
{
	atomic_notifier_chain_register(&panic_notifier_list, &panic_block);
	register_pm_notifier(&hungtask_pm_nb);
	register_sysctl("kernel", hung_task_sysctls);
	watchdog_task = kthread_run(watchdog, nullptr, "khungtaskd");
	if (IS_ERR(watchdog_task))
		watchdog_task = nullptr;
	return 0;
}
subsys_initcall(hung_task_init);
