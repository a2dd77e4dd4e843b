// SPDX-License-Identifier: GPL-2.0
/*
 * The scheduler's debug surface: /proc/sched_debug (the global settings,
 * then each online CPU's run queue, its class queues and its tasks), the
 * same dump to the kernel log, the debugfs switches "sched_features" and
 * "sched_debug", and the per-task report of /proc/PID/sched. Fields are
 * read without locks, so a dump mixes moments. Times print as
 * milliseconds with six decimals.
 */
#include "sched.h"
#include <norva/cpu.h>
#include <norva/debugfs.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/ktime.h>
#include <norva/timekeeping.h>
#include <norva/pid_namespace.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/rcupdate.h>
#include <norva/sched/debug.h>
#include <norva/sched/deadline.h>
#include <norva/sched/signal.h>
#include <norva/seq_file.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/utsname.h>

extern "C" {

/* To the sequence file, or without one as continuation lines of the kernel log. */
#define SEQ_printf(m, x...)                     \
	do {                                    \
		if (m)                          \
			seq_printf(m, x);       \
		else                            \
			pr_cont(x);             \
	} while (0)

long long nsec_high(unsigned long long nsec)
{
	if ((long long)nsec < 0) {
		nsec = -nsec;
		return -(long long)(nsec / 1000000);
	}
	return (long long)(nsec / 1000000);
}

long nsec_low(unsigned long long nsec)
{
	if ((long long)nsec < 0)
		nsec = -nsec;
	return (long)(nsec % 1000000);
}

#define SPLIT_NS(x) nsec_high(x), nsec_low(x)

bool sched_debug_enabled;

static const char *const sched_tunable_scaling_names[] = {"none", "logaritmic", "linear"};

/* Without task groups every task is in the root group. */
static const char *task_group_path(void)
{
	return "/";
}

static void print_cfs_rq(struct seq_file *m, int cpu, struct cfs_rq *cfs_rq)
{
	s64 MIN_vruntime = -1, min_vruntime, max_vruntime = -1, spread, rq0_min_vruntime, spread0;
	struct rq *rq = cpu_rq(cpu);
	struct sched_entity *last;

	SEQ_printf(m, "\n");
	SEQ_printf(m, "cfs_rq[%d]:%s\n", cpu, task_group_path());
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "exec_clock", SPLIT_NS(cfs_rq->exec_clock));
	{
		rq_guard<nv::irqsave> g(rq);

		if (rb_first_cached(&cfs_rq->tasks_timeline))
			MIN_vruntime = (s64)__pick_first_entity(cfs_rq)->vruntime;
		last = __pick_last_entity(cfs_rq);
		if (last)
			max_vruntime = (s64)last->vruntime;
		min_vruntime = (s64)cfs_rq->min_vruntime;
		rq0_min_vruntime = (s64)cpu_rq(0)->cfs.min_vruntime;
	}
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "MIN_vruntime", SPLIT_NS(MIN_vruntime));
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "min_vruntime", SPLIT_NS(min_vruntime));
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "max_vruntime", SPLIT_NS(max_vruntime));
	spread = max_vruntime - MIN_vruntime;
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "spread", SPLIT_NS(spread));
	spread0 = min_vruntime - rq0_min_vruntime;
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "spread0", SPLIT_NS(spread0));
	SEQ_printf(m, "  .%-30s: %d\n", "nr_spread_over", cfs_rq->nr_spread_over);
	SEQ_printf(m, "  .%-30s: %d\n", "nr_running", cfs_rq->nr_running);
	SEQ_printf(m, "  .%-30s: %ld\n", "load", cfs_rq->load.weight);
	SEQ_printf(m, "  .%-30s: %ld\n", "runnable_weight", cfs_rq->runnable_weight);
	SEQ_printf(m, "  .%-30s: %lu\n", "load_avg", cfs_rq->avg.load_avg);
	SEQ_printf(m, "  .%-30s: %lu\n", "runnable_load_avg", cfs_rq->avg.runnable_load_avg);
	SEQ_printf(m, "  .%-30s: %lu\n", "util_avg", cfs_rq->avg.util_avg);
	SEQ_printf(m, "  .%-30s: %u\n", "util_est_enqueued", cfs_rq->avg.util_est.enqueued);
	SEQ_printf(m, "  .%-30s: %ld\n", "removed.load_avg", cfs_rq->removed.load_avg);
	SEQ_printf(m, "  .%-30s: %ld\n", "removed.util_avg", cfs_rq->removed.util_avg);
	SEQ_printf(m, "  .%-30s: %ld\n", "removed.runnable_sum", cfs_rq->removed.runnable_sum);
}

static void print_rt_rq(struct seq_file *m, int cpu, struct rt_rq *rt_rq)
	__no_thread_safety_analysis /* racy reads by design */
{
	SEQ_printf(m, "\n");
	SEQ_printf(m, "rt_rq[%d]:\n", cpu);
	SEQ_printf(m, "  .%-30s: %lu\n", "rt_nr_running", (unsigned long)rt_rq->rt_nr_running);
	SEQ_printf(m, "  .%-30s: %Ld\n", "rt_throttled", (long long)rt_rq->rt_throttled);
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "rt_time", SPLIT_NS(rt_rq->rt_time));
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "rt_runtime", SPLIT_NS(rt_rq->rt_runtime));
}

static void print_dl_rq(struct seq_file *m, int cpu, struct dl_rq *dl_rq)
	__no_thread_safety_analysis /* racy reads by design */
{
	struct dl_bw *dl_bw = &cpu_rq(cpu)->rd->dl_bw;

	SEQ_printf(m, "\n");
	SEQ_printf(m, "dl_rq[%d]:\n", cpu);
	SEQ_printf(m, "  .%-30s: %lu\n", "dl_nr_running", (unsigned long)dl_rq->dl_nr_running);
	SEQ_printf(m, "  .%-30s: %lu\n", "dl_nr_migratory", (unsigned long)dl_rq->dl_nr_migratory);
	SEQ_printf(m, "  .%-30s: %lld\n", "dl_bw->bw", dl_bw->bw);
	SEQ_printf(m, "  .%-30s: %lld\n", "dl_bw->total_bw", dl_bw->total_bw);
}

void print_dl_stats(struct seq_file *m, int cpu)
{
	print_dl_rq(m, cpu, &cpu_rq(cpu)->dl);
}

/* The state letter of the task list: I for idle sleep, else by the highest state bit. */
static char debug_task_state_char(const struct task_struct *p)
{
	static const char state_to_char[] = "RSDTtXZPI";
	unsigned long v;

	if (p->state == (ST_DEEP | ST_NOLOAD))
		return 'I';
	v = ((unsigned long)p->state | (unsigned long)p->exit_state) & 0x7F;
	return v ? state_to_char[fls(v)] : 'R';
}

static void print_task(struct seq_file *m, struct rq *rq, struct task_struct *p)
{
	if (rq->curr == p)
		SEQ_printf(m, ">R");
	else
		SEQ_printf(m, " %c", debug_task_state_char(p));
	SEQ_printf(m, "%15s %5d %9Ld.%06ld %9Ld %5d ", p->comm, p->pid, SPLIT_NS(p->se.vruntime),
		   (long long)(p->nvcsw + p->nivcsw), p->prio);
	SEQ_printf(m, "%9Ld.%06ld %9Ld.%06ld %9Ld.%06ld",
		   SPLIT_NS(schedstat_enabled() ? p->se.statistics.wait_sum : 0),
		   SPLIT_NS(p->se.sum_exec_runtime),
		   SPLIT_NS(schedstat_enabled() ? (u64)p->se.statistics.sum_sleep_runtime : 0));
	SEQ_printf(m, " %s", task_group_path());
	SEQ_printf(m, "\n");
}

static void print_rq(struct seq_file *m, struct rq *rq, int rq_cpu)
{
	struct task_struct *g, *p;

	SEQ_printf(m, "\n");
	SEQ_printf(m, "runnable tasks:\n");
	SEQ_printf(m, " S           task   PID         tree-key  switches  prio     wait-time"
		      "             sum-exec        sum-sleep\n");
	SEQ_printf(m, "-------------------------------------------------------"
		      "----------------------------------------------------\n");
	rcu_read_lock();
	for_each_process(g) {
		for_each_thread(g, p) {
			if ((int)task_cpu(p) == rq_cpu)
				print_task(m, rq, p);
		}
	}
	rcu_read_unlock();
}

static void print_cpu(struct seq_file *m, int cpu) __no_thread_safety_analysis /* racy reads by design */
{
	struct rq *rq = cpu_rq(cpu);

	SEQ_printf(m, "cpu#%d\n", cpu);
	SEQ_printf(m, "  .%-30s: %ld\n", "nr_running", (long)rq->nr_running);
	SEQ_printf(m, "  .%-30s: %lu\n", "load", rq->load.weight);
	SEQ_printf(m, "  .%-30s: %Ld\n", "nr_switches", (long long)rq->nr_switches);
	SEQ_printf(m, "  .%-30s: %ld\n", "nr_uninterruptible", (long)rq->nr_uninterruptible);
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "next_balance", SPLIT_NS((u64)rq->next_balance));
	SEQ_printf(m, "  .%-30s: %ld\n", "curr->pid", (long)rq->curr->pid);
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "clock", SPLIT_NS(rq->clock));
	SEQ_printf(m, "  .%-30s: %Ld.%06ld\n", "clock_task", SPLIT_NS(rq->clock_task));
	SEQ_printf(m, "  .%-30s: %Ld\n", "avg_idle", (long long)rq->avg_idle);
	SEQ_printf(m, "  .%-30s: %Ld\n", "max_idle_balance_cost", (long long)rq->max_idle_balance_cost);
	if (schedstat_enabled()) {
		SEQ_printf(m, "  .%-30s: %d\n", "yld_count", (int)rq->yld_count);
		SEQ_printf(m, "  .%-30s: %d\n", "sched_count", (int)rq->sched_count);
		SEQ_printf(m, "  .%-30s: %d\n", "sched_goidle", (int)rq->sched_goidle);
		SEQ_printf(m, "  .%-30s: %d\n", "ttwu_count", (int)rq->ttwu_count);
		SEQ_printf(m, "  .%-30s: %d\n", "ttwu_local", (int)rq->ttwu_local);
	}
	print_cfs_rq(m, cpu, &rq->cfs);
	print_rt_rq(m, cpu, &rq->rt);
	print_dl_stats(m, cpu);
	print_rq(m, rq, cpu);
	SEQ_printf(m, "\n");
}

static void sched_debug_header(struct seq_file *m)
{
	u64 ktime, sched_clk, cpu_clk;
	unsigned long flags;
	const char *version = init_utsname()->version;

	local_irq_save(flags);
	ktime = (u64)ktime_get();
	sched_clk = sched_clock();
	cpu_clk = sched_clock();
	local_irq_restore(flags);

	SEQ_printf(m, "Sched Debug Version: v0.11, %s %.*s\n", init_utsname()->release,
		   (int)strcspn(version, " "), version);
	SEQ_printf(m, "%-40s: %Ld.%06ld\n", "ktime", SPLIT_NS(ktime));
	SEQ_printf(m, "%-40s: %Ld.%06ld\n", "sched_clk", SPLIT_NS(sched_clk));
	SEQ_printf(m, "%-40s: %Ld.%06ld\n", "cpu_clk", SPLIT_NS(cpu_clk));
	SEQ_printf(m, "%-40s: %Ld\n", "jiffies", (long long)(u32)jiffies);
	SEQ_printf(m, "\n");
	SEQ_printf(m, "sysctl_sched\n");
	SEQ_printf(m, "  .%-40s: %Ld.%06ld\n", "sysctl_sched_latency", SPLIT_NS((u64)sysctl_sched_latency));
	SEQ_printf(m, "  .%-40s: %Ld.%06ld\n", "sysctl_sched_min_granularity",
		   SPLIT_NS((u64)sysctl_sched_min_granularity));
	SEQ_printf(m, "  .%-40s: %Ld.%06ld\n", "sysctl_sched_wakeup_granularity",
		   SPLIT_NS((u64)sysctl_sched_wakeup_granularity));
	SEQ_printf(m, "  .%-40s: %Ld\n", "sysctl_sched_child_runs_first",
		   (long long)sysctl_sched_child_runs_first);
	SEQ_printf(m, "  .%-40s: %Ld\n", "sysctl_sched_features", (long long)sysctl_sched_features);
	SEQ_printf(m, "  .%-40s: %d (%s)\n", "sysctl_sched_tunable_scaling",
		   (int)sysctl_sched_tunable_scaling,
		   sched_tunable_scaling_names[sysctl_sched_tunable_scaling]);
	SEQ_printf(m, "\n");
}

static int sched_debug_show(struct seq_file *m, void *v)
{
	int cpu = (int)((unsigned long)v);

	if (cpu != 1)
		print_cpu(m, cpu - 2);
	else
		sched_debug_header(m);
	return 0;
}

void sysrq_sched_debug_show(void)
{
	unsigned int cpu;

	sched_debug_header(NULL);
	for_each_online_cpu(cpu)
		print_cpu(NULL, (int)cpu);
}

static void *sched_debug_start(struct seq_file *file, loff_t *offset)
{
	return sched_seq_cpu_start(offset);
}

static void *sched_debug_next(struct seq_file *file, void *data, loff_t *offset)
{
	(*offset)++;
	return sched_seq_cpu_start(offset);
}

static void sched_debug_stop(struct seq_file *file, void *data)
{
}

static const struct seq_operations sched_debug_sops = {
	.start = sched_debug_start,
	.stop = sched_debug_stop,
	.next = sched_debug_next,
	.show = sched_debug_show,
};

static int __init init_sched_debug_procfs(void)
{
	if (!proc_create_seq_private("sched_debug", 0444, NULL, &sched_debug_sops, 0, NULL))
		return -ENOMEM;
	return 0;
}
device_initcall(init_sched_debug_procfs);

/* "sched_features": every switch by name, NO_ before those that are off. */
static int sched_feat_show(struct seq_file *m, void *v)
{
	for (int i = 0; i < __SCHED_FEAT_NR; i++) {
		if (!(sysctl_sched_features & (1u << i)))
			seq_puts(m, "NO_");
		seq_printf(m, "%s ", sched_feat_names[i]);
	}
	seq_puts(m, "\n");
	return 0;
}

/* Turns the switch named cmp (NO_ before it: off) on or off; -EINVAL for no such name. */
static int sched_feat_set(char *cmp)
{
	bool neg = false;

	if (strncmp(cmp, "NO_", 3) == 0) {
		neg = true;
		cmp += 3;
	}
	for (int i = 0; i < __SCHED_FEAT_NR; i++) {
		if (strcmp(cmp, sched_feat_names[i]) == 0) {
			if (neg)
				sched_feat_disable(i);
			else
				sched_feat_enable(i);
			return 0;
		}
	}
	return -EINVAL;
}

static ssize_t sched_feat_write(struct file *filp, const char __user *ubuf, size_t cnt, loff_t *ppos)
{
	char buf[64] = {};
	char *cmp;
	int ret;

	if (cnt > 63)
		cnt = 63;
	if (copy_from_user(buf, ubuf, cnt))
		return -EFAULT;
	buf[cnt] = 0;
	cmp = strim(buf);
	cpus_read_lock();
	{
		struct inode *inode = file_inode(filp);

		inode_lock(inode);
		ret = sched_feat_set(cmp);
		inode_unlock(inode);
	}
	cpus_read_unlock();
	if (ret < 0)
		return ret;
	*ppos += (loff_t)cnt;
	return (ssize_t)cnt;
}

static int sched_feat_open(struct inode *inode, struct file *filp)
{
	return single_open(filp, sched_feat_show, NULL);
}

static const struct file_operations sched_feat_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = sched_feat_write,
	.open = sched_feat_open,
	.release = single_release,
};

static int __init sched_init_debug(void)
{
	debugfs_create_file("sched_features", 0644, NULL, NULL, &sched_feat_fops);
	debugfs_create_bool("sched_debug", 0644, NULL, &sched_debug_enabled);
	return 0;
}
late_initcall(sched_init_debug);

/* /proc/PID/sched. */

#define __PS(S, F) SEQ_printf(m, "%-45s:%21Ld\n", S, (long long)(F))
#define __P(F) __PS(#F, F)
#define P(F) __PS(#F, p->F)
#define __PSN(S, F) SEQ_printf(m, "%-45s:%14Ld.%06ld\n", S, SPLIT_NS((long long)(F)))
#define __PN(F) __PSN(#F, F)
#define PN(F) __PSN(#F, p->F)

void proc_sched_show_task(struct task_struct *p, struct pid_namespace *ns, struct seq_file *m)
{
	unsigned long nr_switches;

	SEQ_printf(m, "%s (%d, #threads: %d)\n", p->comm, task_pid_nr_ns(p, ns), get_nr_threads(p));
	SEQ_printf(m, "---------------------------------------------------------"
		      "----------\n");
	PN(se.exec_start);
	PN(se.vruntime);
	PN(se.sum_exec_runtime);
	nr_switches = p->nvcsw + p->nivcsw;
	P(se.nr_migrations);
	if (schedstat_enabled()) {
		u64 avg_atom, avg_per_cpu;

		PN(se.statistics.sum_sleep_runtime);
		PN(se.statistics.wait_start);
		PN(se.statistics.sleep_start);
		PN(se.statistics.block_start);
		PN(se.statistics.sleep_max);
		PN(se.statistics.block_max);
		PN(se.statistics.exec_max);
		PN(se.statistics.slice_max);
		PN(se.statistics.wait_max);
		PN(se.statistics.wait_sum);
		P(se.statistics.wait_count);
		PN(se.statistics.iowait_sum);
		P(se.statistics.iowait_count);
		P(se.statistics.nr_migrations_cold);
		P(se.statistics.nr_failed_migrations_affine);
		P(se.statistics.nr_failed_migrations_running);
		P(se.statistics.nr_failed_migrations_hot);
		P(se.statistics.nr_forced_migrations);
		P(se.statistics.nr_wakeups);
		P(se.statistics.nr_wakeups_sync);
		P(se.statistics.nr_wakeups_migrate);
		P(se.statistics.nr_wakeups_local);
		P(se.statistics.nr_wakeups_remote);
		P(se.statistics.nr_wakeups_affine);
		P(se.statistics.nr_wakeups_affine_attempts);
		P(se.statistics.nr_wakeups_passive);
		P(se.statistics.nr_wakeups_idle);

		avg_atom = p->se.sum_exec_runtime;
		if (nr_switches)
			avg_atom = div_u64(avg_atom, (u32)nr_switches);
		else
			avg_atom = (u64)-1LL;
		avg_per_cpu = p->se.sum_exec_runtime;
		if (p->se.nr_migrations)
			avg_per_cpu = div64_u64(avg_per_cpu, p->se.nr_migrations);
		else
			avg_per_cpu = (u64)-1LL;
		__PN(avg_atom);
		__PN(avg_per_cpu);
	}
	__P(nr_switches);
	__PS("nr_voluntary_switches", p->nvcsw);
	__PS("nr_involuntary_switches", p->nivcsw);
	P(se.load.weight);
	P(se.runnable_weight);
	P(se.avg.load_sum);
	P(se.avg.runnable_load_sum);
	P(se.avg.util_sum);
	P(se.avg.load_avg);
	P(se.avg.runnable_load_avg);
	P(se.avg.util_avg);
	P(se.avg.last_update_time);
	P(se.avg.util_est.ewma);
	P(se.avg.util_est.enqueued);
	P(policy);
	P(prio);
	if (task_has_dl_policy(p)) {
		P(dl.runtime);
		P(dl.deadline);
	}
	{
		unsigned int this_cpu = (unsigned int)raw_smp_processor_id();
		u64 t0, t1;

		t0 = sched_clock_cpu((int)this_cpu);
		t1 = sched_clock_cpu((int)this_cpu);
		__PS("clock-delta", t1 - t0);
	}
}

void proc_sched_set_task(struct task_struct *p)
{
	memset(&p->se.statistics, 0, sizeof(p->se.statistics));
}

} /* extern "C" */
