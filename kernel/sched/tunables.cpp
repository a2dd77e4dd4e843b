// SPDX-License-Identifier: GPL-2.0
/*
 * The scheduler's files under /proc/sys/kernel: the fair class's latency
 * and granularity tunables with their scaling rule, the child-runs-first
 * switch and the statistics switch.
 */
#include "sched.h"
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/sysctl.h>

extern "C" {

static int min_sched_granularity_ns = 100000;   /* 100 us */
static int max_sched_granularity_ns = 1000000000; /* 1 s */
static int min_wakeup_granularity_ns;            /* 0 */
static int max_wakeup_granularity_ns = 1000000000;
static int min_sched_tunable_scaling = SCHED_TUNABLESCALING_NONE;
static int max_sched_tunable_scaling = SCHED_TUNABLESCALING_END - 1;
static int zero;
static int one = 1;

/*
 * Latency, the two granularities and the scaling rule: a successful write
 * recomputes sched_nr_latency and stores the normalised values, so the
 * value written holds until the next CPU goes on- or offline.
 */
int sched_proc_update_handler(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos)
{
	int ret = proc_dointvec_minmax(table, write, buffer, lenp, ppos);
	unsigned int factor = get_update_sysctl_factor();

	if (ret || !write)
		return ret;
	sched_nr_latency = DIV_ROUND_UP(sysctl_sched_latency, sysctl_sched_min_granularity);
	normalized_sysctl_sched_min_granularity = sysctl_sched_min_granularity / factor;
	normalized_sysctl_sched_latency = sysctl_sched_latency / factor;
	normalized_sysctl_sched_wakeup_granularity = sysctl_sched_wakeup_granularity / factor;
	return 0;
}

/* "sched_schedstats": the key's state as 0 or 1; writing needs CAP_SYS_ADMIN. */
int sysctl_schedstats(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		      loff_t *ppos)
{
	struct ctl_table t;
	int state = schedstat_enabled() ? 1 : 0;
	int err;

	if (write && !capable(CAP_SYS_ADMIN))
		return -EPERM;
	t = *table;
	t.data = &state;
	err = proc_dointvec_minmax(&t, write, buffer, lenp, ppos);
	if (err < 0)
		return err;
	if (write)
		set_schedstats(state != 0);
	return err;
}

static struct ctl_table sched_kern_table[] = {
	{
		.procname = "sched_child_runs_first",
		.data = &sysctl_sched_child_runs_first,
		.maxlen = sizeof(unsigned int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "sched_min_granularity_ns",
		.data = &sysctl_sched_min_granularity,
		.maxlen = sizeof(unsigned int),
		.mode = 0644,
		.proc_handler = sched_proc_update_handler,
		.extra1 = &min_sched_granularity_ns,
		.extra2 = &max_sched_granularity_ns,
	},
	{
		.procname = "sched_latency_ns",
		.data = &sysctl_sched_latency,
		.maxlen = sizeof(unsigned int),
		.mode = 0644,
		.proc_handler = sched_proc_update_handler,
		.extra1 = &min_sched_granularity_ns,
		.extra2 = &max_sched_granularity_ns,
	},
	{
		.procname = "sched_wakeup_granularity_ns",
		.data = &sysctl_sched_wakeup_granularity,
		.maxlen = sizeof(unsigned int),
		.mode = 0644,
		.proc_handler = sched_proc_update_handler,
		.extra1 = &min_wakeup_granularity_ns,
		.extra2 = &max_wakeup_granularity_ns,
	},
	{
		.procname = "sched_tunable_scaling",
		.data = &sysctl_sched_tunable_scaling,
		.maxlen = sizeof(unsigned int),
		.mode = 0644,
		.proc_handler = sched_proc_update_handler,
		.extra1 = &min_sched_tunable_scaling,
		.extra2 = &max_sched_tunable_scaling,
	},
	{
		.procname = "sched_schedstats",
		.data = NULL,
		.maxlen = sizeof(unsigned int),
		.mode = 0644,
		.proc_handler = sysctl_schedstats,
		.extra1 = &zero,
		.extra2 = &one,
	},
	{}
};

static struct ctl_table_header *sched_sysctl_header;

int __init sched_sysctl_init(void)
{
	sched_sysctl_header = register_sysctl("kernel", sched_kern_table);
	return sched_sysctl_header ? 0 : -ENOMEM;
}
core_initcall(sched_sysctl_init);

} /* extern "C" */
