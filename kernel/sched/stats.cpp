// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/schedstat: a header (version and tick count), then one line per
 * online CPU with its run queue's counters. The counters are read without
 * locks, so a line is not a snapshot. No scheduling domains are built, so
 * no CPU has domain lines.
 */
#include "sched.h"
#include <norva/init.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>

extern "C" {

#define SCHEDSTAT_VERSION 15

static int show_schedstat(struct seq_file *seq, void *v) __no_thread_safety_analysis /* racy reads by design */
{
	int cpu;
	struct rq *rq;

	if (v == (void *)1) {
		seq_printf(seq, "version %d\n", SCHEDSTAT_VERSION);
		seq_printf(seq, "timestamp %lu\n", (unsigned long)(u32)jiffies);
		return 0;
	}
	cpu = (int)((unsigned long)v - 2);
	rq = cpu_rq(cpu);
	seq_printf(seq, "cpu%d %u 0 %u %u %u %u %llu %llu %lu", cpu, rq->yld_count, rq->sched_count,
		   rq->sched_goidle, rq->ttwu_count, rq->ttwu_local, rq->rq_cpu_time,
		   rq->rq_sched_info.run_delay, rq->rq_sched_info.pcount);
	seq_printf(seq, "\n");
	return 0;
}

/*
 * The records of /proc/schedstat and /proc/sched_debug: token 1 is the
 * header, online CPU n is token n + 2, and the position holds the last
 * CPU + 1.
 */
void *sched_seq_cpu_start(loff_t *pos)
{
	unsigned long n = (unsigned long)*pos;
	unsigned int cpu;

	if (n == 0)
		return (void *)1;
	if (n == 1)
		cpu = cpumask_first(cpu_online_mask);
	else
		cpu = cpumask_next((int)(n - 2), cpu_online_mask);
	*pos = cpu + 1;
	if (cpu < nr_cpu_ids)
		return (void *)(unsigned long)(cpu + 2);
	return NULL;
}

static void *schedstat_start(struct seq_file *m, loff_t *pos)
{
	return sched_seq_cpu_start(pos);
}

static void *schedstat_next(struct seq_file *m, void *v, loff_t *pos)
{
	(*pos)++;
	return sched_seq_cpu_start(pos);
}

static void schedstat_stop(struct seq_file *m, void *v)
{
}

static const struct seq_operations schedstat_sops = {
	.start = schedstat_start,
	.stop = schedstat_stop,
	.next = schedstat_next,
	.show = show_schedstat,
};

static int __init proc_schedstat_init(void)
{
	proc_create_seq_private("schedstat", 0, NULL, &schedstat_sops, 0, NULL);
	return 0;
}
subsys_initcall(proc_schedstat_init);

} /* extern "C" */
