// SPDX-License-Identifier: GPL-2.0
/*
 * The free-area report of the out-of-memory and sysrq paths: for each
 * populated zone, the free blocks of every order and the free total.
 */
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/printk.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>

/* Pages to KiB. */
#define K(x) ((x) << (PAGE_SHIFT - 10))

extern "C" void show_free_areas(unsigned int filter, nodemask_t *nodemask)
{
	struct zone *zone;

	/* One node: a node mask or filter can only select it. */
	for_each_populated_zone(zone) {
		unsigned long nr[MAX_ORDER], flags, total = 0;
		unsigned int order;
		char buf[MAX_ORDER * 24 + 16];
		int len = 0;

		spin_lock_irqsave(&zone->lock, flags);
		for (order = 0; order < MAX_ORDER; order++) {
			nr[order] = zone->free_area[order].nr_free;
			total += nr[order] << order;
		}
		spin_unlock_irqrestore(&zone->lock, flags);

		for (order = 0; order < MAX_ORDER; order++)
			len += snprintf(buf + len, sizeof(buf) - len, "%lu*%lukB ", nr[order],
					K(1UL << order));
		printk(KERN_DEFAULT "Node %d %s: %s= %lukB\n", zone_to_nid(zone), zone->name, buf,
		       K(total));
	}
}
