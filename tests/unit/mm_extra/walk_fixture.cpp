// The node and zone walks over the one node, and the image bounds that
// mm/util.cpp reads (an empty read-only range), for the memory tests.
#include <norva/mmzone.h>

extern "C" {
struct pglist_data *first_online_pgdat(void)
{
	return &contig_page_data;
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

/* The zonelist walk: the first entry at or below the highest zone index. */
struct zoneref *__next_zones_zonelist(struct zoneref *z, enum zone_type highest_zoneidx,
				      void *nodes)
{
	while (z->zone && z->zone_idx > (int)highest_zoneidx)
		z++;
	return z;
}
} /* extern "C" */

/* Image bounds that mm/util.cpp reads: an empty read-only range. */
extern "C" {
char fx_image[2];
}
__asm__(".globl __start_rodata\n.set __start_rodata, fx_image\n"
	".globl norva_init_begin\n.set norva_init_begin, fx_image + 1\n");
