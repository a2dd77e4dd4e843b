// SPDX-License-Identifier: GPL-2.0
/*
 * The memory summary of the out-of-memory and sysrq paths: the free-area
 * report, then the RAM, high-memory, reserved and contiguous-allocator
 * page counts of every populated zone.
 */
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/printk.h>

extern "C" void show_mem(unsigned int filter, nodemask_t *nodemask)
{
	pg_data_t *pgdat;
	unsigned long total = 0, reserved = 0, highmem = 0;

	printk("Mem-Info:\n");
	show_free_areas(filter, nodemask);

	for_each_online_pgdat(pgdat) {
		for (int zoneid = 0; zoneid < MAX_NR_ZONES; zoneid++) {
			struct zone *zone = &pgdat->node_zones[zoneid];

			if (!populated_zone(zone))
				continue;
			total += zone->present_pages;
			reserved += zone->present_pages - zone_managed_pages(zone);
			if (is_highmem_idx(zoneid))
				highmem += zone->present_pages;
		}
	}

	printk("%lu pages RAM\n", total);
	printk("%lu pages HighMem/MovableOnly\n", highmem);
	printk("%lu pages reserved\n", reserved);
	printk("%lu pages cma reserved\n", totalcma_pages);
}
