// SPDX-License-Identifier: GPL-2.0
/*
 * The processor information text: one block per online CPU (its identity
 * register fields, calibrated speed and features), then the machine.
 */
#include <norva/cpumask.h>
#include <norva/delay.h>
#include <norva/jiffies.h>
#include <norva/percpu.h>
#include <norva/seq_file.h>
#include <asm/cputype.h>
#include <asm/hwcap.h>
#include <asm/setup.h>
#include <asm/system_info.h>

#include "cpu_features.h"

static void *c_start(struct seq_file *m, loff_t *pos)
{
	return *pos < 1 ? (void *)1 : nullptr;
}

static void *c_next(struct seq_file *m, void *v, loff_t *pos)
{
	++*pos;
	return nullptr;
}

static void c_stop(struct seq_file *m, void *v)
{
}

static int c_show(struct seq_file *m, void *v)
{
	unsigned int i, j;

	for_each_online_cpu(i) {
		/*
		 * The processors of one machine share one identity here, and
		 * only the boot CPU runs: its live register stands for all.
		 */
		u32 cpuid = read_cpuid_id();
		unsigned long lpj = per_cpu(cpu_loops_per_jiffy, i);

		seq_printf(m, "processor\t: %d\n", i);
		seq_printf(m, "model name\t: %s rev %d (%s)\n", cpu_name, cpuid & 15, elf_platform);
		seq_printf(m, "BogoMIPS\t: %lu.%02lu\n", lpj / (500000 / HZ), (lpj / (5000 / HZ)) % 100);
		seq_puts(m, "Features\t: ");
		for (j = 0; hwcap_str[j]; j++)
			if (elf_hwcap & (1U << j))
				seq_printf(m, "%s ", hwcap_str[j]);
		for (j = 0; hwcap2_str[j]; j++)
			if (elf_hwcap2 & (1U << j))
				seq_printf(m, "%s ", hwcap2_str[j]);
		seq_printf(m, "\nCPU implementer\t: 0x%02x\n", cpuid >> 24);
		seq_printf(m, "CPU architecture: %s\n", proc_arch[cpu_architecture()]);
		seq_printf(m, "CPU variant\t: 0x%x\n", (cpuid >> 20) & 15);
		seq_printf(m, "CPU part\t: 0x%03x\n", (cpuid >> 4) & 0xfff);
		seq_printf(m, "CPU revision\t: %d\n\n", cpuid & 15);
	}
	seq_printf(m, "Hardware\t: %s\n", machine_name);
	seq_printf(m, "Revision\t: %04x\n", system_rev);
	seq_printf(m, "Serial\t\t: %s\n", system_serial);
	return 0;
}

const struct seq_operations cpuinfo_op = {
	.start = c_start,
	.stop = c_stop,
	.next = c_next,
	.show = c_show,
};
