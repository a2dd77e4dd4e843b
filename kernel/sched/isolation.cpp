// SPDX-License-Identifier: GPL-2.0
/*
 * Housekeeping and isolated CPUs. The boot options remove CPUs from the
 * housekeeping set for chosen kinds of work; the queries answer, per kind,
 * which CPUs may take it. Nothing changes once start-up has run.
 */
#include <norva/bitmap.h>
#include <norva/bug.h>
#include <norva/ctype.h>
#include <norva/init.h>
#include <norva/printk.h>
#include <norva/sched/isolation.h>
#include <norva/sched.h>
#include <norva/string.h>

extern "C" {

DEFINE_STATIC_KEY_FALSE(housekeeping_overriden);
static struct cpumask housekeeping_mask;
static unsigned int housekeeping_flags;

/* Whether isolation applies to any of the kinds in flags. */
static bool housekeeping_applies(enum hk_flags flags)
{
	return static_branch_unlikely(&housekeeping_overriden) && (housekeeping_flags & flags);
}

int housekeeping_any_cpu(enum hk_flags flags)
{
	if (housekeeping_applies(flags))
		return (int)cpumask_next_and(-1, &housekeeping_mask, cpu_online_mask);
	return smp_processor_id();
}

const struct cpumask *housekeeping_cpumask(enum hk_flags flags)
{
	if (housekeeping_applies(flags))
		return &housekeeping_mask;
	return cpu_possible_mask;
}

bool housekeeping_test_cpu(int cpu, enum hk_flags flags)
{
	if (housekeeping_applies(flags))
		return cpumask_test_cpu(cpu, &housekeeping_mask);
	return true;
}

void __init housekeeping_init(void)
{
	if (!housekeeping_flags)
		return;

	static_branch_enable(&housekeeping_overriden);
	/* The set-up never leaves the mask empty: it falls back to the boot CPU. */
	WARN_ON_ONCE(cpumask_empty(&housekeeping_mask));
}

static int __init housekeeping_setup(char *str, enum hk_flags flags)
{
	struct cpumask non_housekeeping_mask;
	struct cpumask tmp;
	int err;

	cpumask_clear(&non_housekeeping_mask);
	err = bitmap_parselist(str, cpumask_bits(&non_housekeeping_mask), (int)nr_cpumask_bits);
	if (err < 0 || cpumask_last(&non_housekeeping_mask) >= nr_cpu_ids) {
		pr_warn("Housekeeping: nohz_full= or isolcpus= incorrect CPU range\n");
		return 0;
	}

	if (!housekeeping_flags) {
		cpumask_andnot(&housekeeping_mask, cpu_possible_mask, &non_housekeeping_mask);
		if (cpumask_empty(&housekeeping_mask))
			cpumask_set_cpu((unsigned int)smp_processor_id(), &housekeeping_mask);
	} else {
		cpumask_andnot(&tmp, cpu_possible_mask, &non_housekeeping_mask);
		if (!cpumask_equal(&tmp, &housekeeping_mask)) {
			pr_warn("Housekeeping: nohz_full= must match isolcpus=\n");
			return 0;
		}
	}

	/* No full tick-less mode is built: the tick kind cannot be isolated. */
	if ((flags & HK_FLAG_TICK) && !(housekeeping_flags & HK_FLAG_TICK)) {
		pr_warn("Housekeeping: nohz unsupported. Build with CONFIG_NO_HZ_FULL\n");
		return 0;
	}

	housekeeping_flags |= flags;
	return 1;
}

int __init housekeeping_nohz_full_setup(char *str)
{
	unsigned int flags = HK_FLAG_TICK | HK_FLAG_WQ | HK_FLAG_TIMER | HK_FLAG_RCU | HK_FLAG_MISC;

	return housekeeping_setup(str, (enum hk_flags)flags);
}

int __init housekeeping_isolcpus_setup(char *str)
{
	unsigned int flags = 0;

	while (isalpha(*str)) {
		if (!strncmp(str, "nohz,", 5)) {
			str += 5;
			flags |= HK_FLAG_TICK;
			continue;
		}
		if (!strncmp(str, "domain,", 7)) {
			str += 7;
			flags |= HK_FLAG_DOMAIN;
			continue;
		}
		pr_warn("isolcpus: Error, unknown flag\n");
		return 0;
	}

	if (!flags)
		flags = HK_FLAG_DOMAIN;
	return housekeeping_setup(str, (enum hk_flags)flags);
}

__setup("nohz_full=", housekeeping_nohz_full_setup);
__setup("isolcpus=", housekeeping_isolcpus_setup);

} /* extern "C" */
