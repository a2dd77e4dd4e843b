/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Housekeeping CPUs: the CPUs that may be given system chores of each kind.
 * Every possible CPU is one unless "isolcpus=" or "nohz_full=" took some out.
 */
#ifndef _NORVA_SCHED_ISOLATION_H
#define _NORVA_SCHED_ISOLATION_H

#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/jump_label.h>

enum hk_flags {
	HK_FLAG_TIMER = 1,
	HK_FLAG_RCU = 2,
	HK_FLAG_MISC = 4,
	HK_FLAG_SCHED = 8,
	HK_FLAG_TICK = 16,
	HK_FLAG_DOMAIN = 32,
	HK_FLAG_WQ = 64,
};

__BEGIN_DECLS
DECLARE_STATIC_KEY_FALSE(housekeeping_overriden);

int housekeeping_any_cpu(enum hk_flags flags);
const struct cpumask *housekeeping_cpumask(enum hk_flags flags);
bool housekeeping_test_cpu(int cpu, enum hk_flags flags);
void housekeeping_init(void);

/* The boot-option handlers, for the tests of their text. */
int housekeeping_nohz_full_setup(char *str);
int housekeeping_isolcpus_setup(char *str);
__END_DECLS

static inline bool housekeeping_cpu(int cpu, enum hk_flags flags)
{
	if (static_branch_unlikely(&housekeeping_overriden))
		return housekeeping_test_cpu(cpu, flags);
	return true;
}

#endif /* _NORVA_SCHED_ISOLATION_H */
