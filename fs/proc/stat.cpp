// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/stat: CPU times summed over the possible CPUs and per online CPU,
 * interrupt and softirq counts, context switches, boot time and process
 * counts. Times are in clock ticks of 1/100 s.
 */
#include <norva/cpumask.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/irqdesc.h>
#include <norva/jiffies.h>
#include <norva/kernel_stat.h>
#include <norva/proc_fs.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/tick.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <asm/smp.h>

/*
 * The per-CPU time counters as the accounting keeps them; idle and I/O
 * wait come from the tick code where it tracks them.
 */
static void cpu_times(int cpu, u64 *cpustat)
{
	u64 idle = get_cpu_idle_time_us(cpu, nullptr);
	u64 iowait = get_cpu_iowait_time_us(cpu, nullptr);

	for (int i = 0; i < NR_STATS; i++)
		cpustat[i] = kcpustat_cpu(cpu).cpustat[i];
	if (cpu_online(cpu) && idle != (u64)-1)
		cpustat[CPUTIME_IDLE] = idle * NSEC_PER_USEC;
	if (cpu_online(cpu) && iowait != (u64)-1)
		cpustat[CPUTIME_IOWAIT] = iowait * NSEC_PER_USEC;
}

static void show_cpu_line(struct seq_file *p, const u64 *t)
{
	static const int order[NR_STATS] = { CPUTIME_USER,  CPUTIME_NICE,    CPUTIME_SYSTEM,
					     CPUTIME_IDLE,  CPUTIME_IOWAIT,  CPUTIME_IRQ,
					     CPUTIME_SOFTIRQ, CPUTIME_STEAL, CPUTIME_GUEST,
					     CPUTIME_GUEST_NICE };

	for (int i = 0; i < NR_STATS; i++)
		seq_printf(p, " %llu", (unsigned long long)nsec_to_clock_t(t[order[i]]));
	seq_putc(p, '\n');
}

static int show_stat(struct seq_file *p, void *v)
{
	u64 sum[NR_STATS] = {}, t[NR_STATS];
	unsigned int per_softirq_sums[NR_SOFTIRQS] = {};
	u64 sum_irq = 0, sum_softirq = 0;
	struct timespec64 boottime;
	int i, j;

	getboottime64(&boottime);
	for_each_possible_cpu(i) {
		cpu_times(i, t);
		for (j = 0; j < NR_STATS; j++)
			sum[j] += t[j];
		sum_irq += kstat_cpu(i).irqs_sum;
		sum_irq += smp_irq_stat_cpu((unsigned int)i);
		for (j = 0; j < NR_SOFTIRQS; j++) {
			unsigned int softirq_stat = kstat_softirqs_cpu((unsigned int)j, i);

			per_softirq_sums[j] += softirq_stat;
			sum_softirq += softirq_stat;
		}
	}
	seq_puts(p, "cpu ");
	show_cpu_line(p, sum);
	for_each_online_cpu(i) {
		cpu_times(i, t);
		seq_printf(p, "cpu%d", i);
		show_cpu_line(p, t);
	}
	seq_printf(p, "intr %llu", (unsigned long long)sum_irq);
	for (j = 0; j < nr_irqs; j++)
		seq_printf(p, " %u", kstat_irqs_usr((unsigned int)j));
	seq_printf(p, "\nctxt %llu\nbtime %llu\nprocesses %lu\nprocs_running %lu\nprocs_blocked %lu\n",
		   nr_context_switches(), (unsigned long long)boottime.tv_sec, total_forks,
		   nr_running(), nr_iowait());
	seq_printf(p, "softirq %llu", (unsigned long long)sum_softirq);
	for (j = 0; j < NR_SOFTIRQS; j++)
		seq_printf(p, " %u", per_softirq_sums[j]);
	seq_putc(p, '\n');
	return 0;
}

static int stat_open(struct inode *inode, struct file *file)
{
	unsigned int size = 1024 + 128 * num_online_cpus() + 2 * (unsigned int)nr_irqs;

	return single_open_size(file, show_stat, nullptr, size);
}

static const struct file_operations proc_stat_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = stat_open,
	.release = single_release,
};

static int __init proc_stat_init(void)
{
	proc_create("stat", 0, nullptr, &proc_stat_operations);
	return 0;
}
fs_initcall(proc_stat_init);
