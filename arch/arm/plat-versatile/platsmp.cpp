// SPDX-License-Identifier: GPL-2.0
/*
 * Secondary-CPU start through the holding pen: the booting CPU writes the
 * new CPU's hardware number to pen_release, wakes it and waits for it to
 * write -1 back from versatile_secondary_init.
 */
#include <norva/cpumask.h>
#include <norva/delay.h>
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/jiffies.h>
#include <norva/spinlock.h>

#include <asm/cacheflush.h>
#include <asm/memory.h>
#include <asm/outercache.h>
#include <asm/smp.h>
#include <asm/smp_plat.h>

#include "platsmp.h"

volatile int pen_release = -1;

/* Orders the booting CPU's release with the new CPU's arrival in versatile_secondary_init. */
static DEFINE_SPINLOCK(boot_lock);

extern "C" {

void write_pen_release(int val)
{
	unsigned long start = (unsigned long)&pen_release;

	pen_release = val;
	smp_wmb();
	/* The waiting CPU reads memory with its caches off. */
	__cpuc_flush_dcache_area((void *)&pen_release, sizeof(pen_release));
	if (outer_cache.clean_range)
		outer_cache.clean_range(__pa(start), __pa(start) + sizeof(pen_release));
}

void versatile_secondary_init(unsigned int cpu)
{
	write_pen_release(-1);
	/* Wait for the booting CPU to finish its side. */
	nv::guard<spinlock_t> g(&boot_lock);
}

int versatile_boot_secondary(unsigned int cpu, struct task_struct *idle)
{
	unsigned long timeout;

	nv::guard<spinlock_t> g(&boot_lock);
	write_pen_release((int)cpu_logical_map(cpu));
	arch_send_wakeup_ipi_mask(cpumask_of(cpu));

	timeout = jiffies + HZ;
	while (time_before(jiffies, timeout)) {
		smp_rmb();
		if (pen_release == -1)
			break;
		udelay(10);
	}
	return pen_release != -1 ? -ENOSYS : 0;
}

} // extern "C"
