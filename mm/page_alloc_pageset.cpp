// SPDX-License-Identifier: GPL-2.0
/*
 * The zones' own per-CPU pagesets, which replace the boot pagesets once the
 * per-CPU allocator works.
 */
#include <norva/bug.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/mm.h>
#include <norva/mutex.h>
#include <norva/percpu.h>
#include <norva/vmstat.h>

#include "internal.h"

extern "C" {

DECLARE_PER_CPU(struct per_cpu_pageset, boot_pageset);

void setup_zone_pageset(struct zone *zone)
{
	zone->pageset = alloc_percpu(struct per_cpu_pageset);
	BUG_ON(!zone->pageset);
	for (unsigned int cpu = 0; cpu < nr_cpu_ids; cpu++) {
		struct per_cpu_pageset *p;

		if (!cpu_possible(cpu))
			continue;
		p = per_cpu_ptr(zone->pageset, cpu);
		pageset_init(p);
		pageset_set_high_and_batch(zone, p);
	}
}

void __init setup_per_cpu_pageset(void)
{
	struct pglist_data *pgdat = NODE_DATA(0);
	struct zone *zone;

	for_each_populated_zone(zone)
		setup_zone_pageset(zone);
	pgdat->per_cpu_nodestats = alloc_percpu(struct per_cpu_nodestat);
	BUG_ON(!pgdat->per_cpu_nodestats);
}

/* Memory hot-plug: high and batch of every possible CPU again, for a changed zone size. */
void zone_pcp_update(struct zone *zone)
{
	unsigned int cpu;

	mutex_lock(&pcp_batch_high_lock);
	for_each_possible_cpu(cpu)
		pageset_set_high_and_batch(zone, per_cpu_ptr(zone->pageset, cpu));
	mutex_unlock(&pcp_batch_high_lock);
}

/* Memory hot-plug: the zone's counters folded, its pagesets freed, the boot pageset again. */
void zone_pcp_reset(struct zone *zone)
{
	unsigned long flags;
	unsigned int cpu;

	local_irq_save(flags);
	if (zone->pageset != &boot_pageset) {
		for_each_online_cpu(cpu)
			drain_zonestat(zone, per_cpu_ptr(zone->pageset, cpu));
		free_percpu(zone->pageset);
		zone->pageset = &boot_pageset;
	}
	local_irq_restore(flags);
}

} /* extern "C" */
