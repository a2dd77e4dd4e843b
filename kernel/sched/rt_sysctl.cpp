// SPDX-License-Identifier: GPL-2.0
/*
 * The real-time class's sysctls in /proc/sys/kernel: the bandwidth's
 * period and runtime (sched_rt_period_us, sched_rt_runtime_us) and the
 * round-robin slice (sched_rr_timeslice_ms).
 */
#include "sched.h"
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/mutex.h>
#include <norva/sched/rt.h>
#include <norva/sysctl.h>

extern "C" {

/*
 * "sched_rr_timeslice_ms": a value of 0 or less selects the default slice;
 * the file keeps the value as written.
 */
int sched_rr_handler(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		     loff_t *ppos)
{
	static DEFINE_MUTEX(mutex);
	int ret;

	mutex_lock(&mutex);
	ret = proc_dointvec(table, write, buffer, lenp, ppos);
	if (!ret && write)
		sched_rr_timeslice = sysctl_sched_rr_timeslice <= 0
			? RR_TIMESLICE
			: (int)__msecs_to_jiffies((unsigned int)sysctl_sched_rr_timeslice);
	mutex_unlock(&mutex);
	return ret;
}

/*
 * The period 0 is refused; a runtime other than -1 above the period,
 * compared unsigned (so every other negative runtime), is refused.
 */
static int sched_rt_global_validate(void)
{
	if (sysctl_sched_rt_period == 0)
		return -EINVAL;
	if (sysctl_sched_rt_runtime != -1 &&
	    (unsigned int)sysctl_sched_rt_runtime > sysctl_sched_rt_period)
		return -EINVAL;
	return 0;
}

static void sched_rt_do_global(void) __no_thread_safety_analysis /* each CPU's lock in turn */
{
	unsigned long flags;
	unsigned int i;

	raw_spin_lock_irqsave(&def_rt_bandwidth.rt_runtime_lock, flags);
	for_each_possible_cpu(i) {
		struct rt_rq *rt_rq = &cpu_rq(i)->rt;

		raw_spin_lock(&rt_rq->rt_runtime_lock);
		rt_rq->rt_runtime = global_rt_runtime();
		raw_spin_unlock(&rt_rq->rt_runtime_lock);
	}
	def_rt_bandwidth.rt_runtime = global_rt_runtime();
	def_rt_bandwidth.rt_period = (ktime_t)global_rt_period();
	raw_spin_unlock_irqrestore(&def_rt_bandwidth.rt_runtime_lock, flags);
}

/* "sched_rt_period_us" and "sched_rt_runtime_us": a refused write keeps both old values. */
int sched_rt_handler(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		     loff_t *ppos)
{
	static DEFINE_MUTEX(mutex);
	unsigned int old_period;
	int old_runtime, ret;

	mutex_lock(&mutex);
	old_period = sysctl_sched_rt_period;
	old_runtime = sysctl_sched_rt_runtime;
	ret = proc_dointvec(table, write, buffer, lenp, ppos);
	if (!ret && write) {
		ret = sched_rt_global_validate();
		if (!ret)
			ret = sched_dl_global_validate();
		if (ret) {
			sysctl_sched_rt_period = old_period;
			sysctl_sched_rt_runtime = old_runtime;
		} else {
			sched_rt_do_global();
			sched_dl_do_global();
		}
	}
	mutex_unlock(&mutex);
	return ret;
}

static struct ctl_table sched_rt_table[] = {
	{
		.procname = "sched_rt_period_us",
		.data = &sysctl_sched_rt_period,
		.maxlen = sizeof(unsigned int),
		.mode = 0644,
		.proc_handler = sched_rt_handler,
	},
	{
		.procname = "sched_rt_runtime_us",
		.data = &sysctl_sched_rt_runtime,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = sched_rt_handler,
	},
	{
		.procname = "sched_rr_timeslice_ms",
		.data = &sysctl_sched_rr_timeslice,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = sched_rr_handler,
	},
	{}
};

static int __init sched_rt_sysctl_init(void)
{
	return register_sysctl("kernel", sched_rt_table) ? 0 : -ENOMEM;
}
core_initcall(sched_rt_sysctl_init);

} /* extern "C" */
