// SPDX-License-Identifier: GPL-2.0
/*
 * Walks over the nodes, their zones and the zone lists. This machine has
 * one node; the walks keep the shape callers use on any number of them.
 */
#include <norva/mm.h>
#include <norva/mmzone.h>

extern "C" {

struct pglist_data *first_online_pgdat(void)
{
	return NODE_DATA(0);
}

struct pglist_data *next_online_pgdat(struct pglist_data *pgdat)
{
	return NULL;
}

struct zone *next_zone(struct zone *zone)
{
	pg_data_t *pgdat = zone->zone_pgdat;

	if (zone < pgdat->node_zones + MAX_NR_ZONES - 1)
		return zone + 1;
	return NULL;
}

struct zoneref *__next_zones_zonelist(struct zoneref *z, enum zone_type highest_zoneidx,
				      void *nodes)
{
	while (zonelist_zone_idx(z) > (int)highest_zoneidx)
		z++;
	return z;
}

/* True when page is the descriptor of pfn and lies in zone. */
bool memmap_valid_within(unsigned long pfn, struct page *page, struct zone *zone)
{
	return page_to_pfn(page) == pfn && page_zone(page) == zone;
}

} /* extern "C" */
