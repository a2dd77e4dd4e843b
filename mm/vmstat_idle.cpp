// SPDX-License-Identifier: GPL-2.0
/*
 * The fold of a CPU's counter deltas when it goes idle with the tick
 * stopped, so that idle CPUs do not hold counts back.
 */
#include <norva/kernel.h>
#include <norva/mmzone.h>
#include <norva/percpu.h>
#include <norva/vmstat.h>

extern "C" {

/* Whether any zone delta of the CPU is non-zero (node deltas are not examined). */
bool vmstat_need_update(int cpu)
{
	struct zone *zone;

	for_each_populated_zone(zone) {
		const struct per_cpu_pageset *p = per_cpu_ptr(zone->pageset, cpu);

		for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++)
			if (p->vm_stat_diff[i])
				return true;
	}
	return false;
}

/*
 * Called by the tick code on entering idle with the tick stopped. There is
 * no periodic refresh work yet to leave the fold to, so a running system
 * folds this CPU's deltas whenever some are pending.
 */
void quiet_vmstat(void)
{
	if (system_state != SYSTEM_RUNNING)
		return;
	if (!vmstat_need_update((int)vmstat_cpu()))
		return;
	refresh_cpu_vm_stats();
}

} /* extern "C" */
