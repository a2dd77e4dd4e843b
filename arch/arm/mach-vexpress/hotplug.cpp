// SPDX-License-Identifier: GPL-2.0
/*
 * Versatile Express CPU hotplug: a dying CPU leaves coherency, waits in
 * WFI until pen_release names it again, and returns to restart through the
 * generic path.
 */
#include <norva/printk.h>

#include <asm/smp_plat.h>

#include "../plat-versatile/platsmp.h"
#include "core.h"

static inline void cpu_enter_lowpower(void)
{
	unsigned int v;

	asm volatile("mcr	p15, 0, %1, c7, c5, 0\n"	/* invalidate the I-cache */
		     "	mcr	p15, 0, %1, c7, c10, 4\n"	/* DSB */
		     "	mrc	p15, 0, %0, c1, c0, 1\n"
		     "	bic	%0, %0, #0x40\n"		/* ACTLR.SMP: leave coherency */
		     "	mcr	p15, 0, %0, c1, c0, 1\n"
		     "	mrc	p15, 0, %0, c1, c0, 0\n"
		     "	bic	%0, %0, #0x04\n"		/* SCTLR.C: data cache off */
		     "	mcr	p15, 0, %0, c1, c0, 0\n"
		     : "=&r"(v)
		     : "r"(0)
		     : "cc", "memory");
}

static inline void cpu_leave_lowpower(void)
{
	unsigned int v;

	asm volatile("mrc	p15, 0, %0, c1, c0, 0\n"
		     "	orr	%0, %0, #0x04\n"
		     "	mcr	p15, 0, %0, c1, c0, 0\n"
		     "	mrc	p15, 0, %0, c1, c0, 1\n"
		     "	orr	%0, %0, #0x40\n"
		     "	mcr	p15, 0, %0, c1, c0, 1\n"
		     : "=&r"(v)
		     :
		     : "cc", "memory");
}

extern "C" void vexpress_cpu_die(unsigned int cpu)
{
	unsigned int spurious = 0;

	cpu_enter_lowpower();
	for (;;) {
		asm volatile("wfi" ::: "memory");
		if (pen_release == (int)cpu_logical_map(cpu))
			break;
		/* Woken for nothing: a stray interrupt, not our release. */
		spurious++;
	}
	cpu_leave_lowpower();
	if (spurious)
		pr_warn("CPU%u: %u spurious wakeup calls\n", cpu, spurious);
}
