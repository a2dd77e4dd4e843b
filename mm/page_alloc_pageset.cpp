// SPDX-License-Identifier: GPL-2.0
/*
 * The zones' own per-CPU pagesets, which replace the boot pagesets once the
 * per-CPU allocator works.
 */
#include <norva/bug.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/percpu.h>

#include "internal.h"

extern "C" {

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

} /* extern "C" */
