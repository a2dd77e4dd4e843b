// SPDX-License-Identifier: GPL-2.0
/* /proc/softirqs: the run count of each softirq type on each possible CPU. */
#include <norva/cpumask.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/kernel_stat.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>

static int show_softirqs(struct seq_file *p, void *v)
{
	int i, j;

	seq_puts(p, "                    ");
	for_each_possible_cpu(i)
		seq_printf(p, "CPU%-8d", i);
	seq_putc(p, '\n');
	for (i = 0; i < NR_SOFTIRQS; i++) {
		seq_printf(p, "%12s:", softirq_to_name[i]);
		for_each_possible_cpu(j)
			seq_printf(p, " %10u", kstat_softirqs_cpu((unsigned int)i, j));
		seq_putc(p, '\n');
	}
	return 0;
}

static int __init proc_softirqs_init(void)
{
	proc_create_single("softirqs", 0, nullptr, show_softirqs);
	return 0;
}
fs_initcall(proc_softirqs_init);
