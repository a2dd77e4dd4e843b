// SPDX-License-Identifier: GPL-2.0
/*
 * The text of the memory-statistics files: "vmstat", "zoneinfo",
 * "buddyinfo" and "pagetypeinfo", and the fragmentation measures
 * "unusable_index" and "extfrag_index", as sequential-file iterators over
 * the one node. Each zone's lines are printed under its lock.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/guard.h>
#include <norva/math64.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/percpu.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/vmstat.h>
#include <norva/vmstat_files.h>

#include "internal.h"

/* A node whose kswapd failed this often is reported unreclaimable. */
#define MAX_RECLAIM_RETRIES 16

extern "C" {

/* Provided by the writeback code's dirty limits, bound weakly until they are built (they read 0). */
void global_dirty_limits(unsigned long *pbackground, unsigned long *pdirty) __weak;

/* ---- Node and zone walks --------------------------------------------- */

static void *frag_start(struct seq_file *m, loff_t *pos)
{
	pg_data_t *pgdat;
	loff_t node = *pos;

	for (pgdat = first_online_pgdat(); pgdat && node; pgdat = next_online_pgdat(pgdat))
		--node;
	return pgdat;
}

static void *frag_next(struct seq_file *m, void *arg, loff_t *pos)
{
	(*pos)++;
	return next_online_pgdat((pg_data_t *)arg);
}

static void frag_stop(struct seq_file *m, void *arg)
{
}

typedef void (*zone_print_fn)(struct seq_file *m, pg_data_t *pgdat, struct zone *zone);

static void walk_zones_in_node(struct seq_file *m, pg_data_t *pgdat, bool assert_populated,
			       zone_print_fn print)
{
	for (struct zone *zone = pgdat->node_zones; zone - pgdat->node_zones < MAX_NR_ZONES;
	     ++zone) {
		if (assert_populated && !populated_zone(zone))
			continue;
		nv::guard<spinlock_t, nv::irqsave> g(&zone->lock);
		print(m, pgdat, zone);
	}
}

static bool node_has_memory(const pg_data_t *pgdat)
{
	return pgdat->node_present_pages != 0;
}

/* ---- buddyinfo -------------------------------------------------------- */

static void frag_show_print(struct seq_file *m, pg_data_t *pgdat, struct zone *zone)
	__requires(zone->lock)
{
	seq_printf(m, "Node %d, zone %8s ", pgdat->node_id, zone->name);
	for (unsigned int order = 0; order < MAX_ORDER; ++order)
		seq_printf(m, "%6lu ", zone->free_area[order].nr_free);
	seq_putc(m, '\n');
}

static int frag_show(struct seq_file *m, void *arg)
{
	walk_zones_in_node(m, (pg_data_t *)arg, true, frag_show_print);
	return 0;
}

/* ---- pagetypeinfo ----------------------------------------------------- */

/* Counts list entries order by order, letting the lock go between orders. */
static void pagetypeinfo_showfree_print(struct seq_file *m, pg_data_t *pgdat, struct zone *zone)
	__requires(zone->lock)
{
	for (int mtype = 0; mtype < MIGRATE_TYPES; mtype++) {
		seq_printf(m, "Node %4d, zone %8s, type %12s ", pgdat->node_id, zone->name,
			   migratetype_names[mtype]);
		for (unsigned int order = 0; order < MAX_ORDER; ++order) {
			unsigned long freecount = 0;
			struct list_head *curr;

			list_for_each(curr, &zone->free_area[order].free_list[mtype])
				freecount++;
			seq_printf(m, "%6lu ", freecount);
			spin_unlock_irq(&zone->lock);
			cond_resched();
			spin_lock_irq(&zone->lock);
		}
		seq_putc(m, '\n');
	}
}

static void pagetypeinfo_showfree(struct seq_file *m, pg_data_t *pgdat)
{
	seq_printf(m, "%-43s ", "Free pages count per migrate type at order");
	for (int order = 0; order < MAX_ORDER; ++order)
		seq_printf(m, "%6d ", order);
	seq_putc(m, '\n');
	walk_zones_in_node(m, pgdat, true, pagetypeinfo_showfree_print);
}

static void pagetypeinfo_showblockcount_print(struct seq_file *m, pg_data_t *pgdat,
					      struct zone *zone)
{
	unsigned long count[MIGRATE_TYPES] = {};
	unsigned long end_pfn = zone_end_pfn(zone);

	for (unsigned long pfn = zone->zone_start_pfn; pfn < end_pfn; pfn += pageblock_nr_pages) {
		if (!pfn_valid(pfn))
			continue;
		struct page *page = pfn_to_page(pfn);
		/* The descriptor must be this frame's and belong to this zone. */
		if (page_to_pfn(page) != pfn || page_zone(page) != zone)
			continue;
		int mtype = get_pageblock_migratetype(page);
		if (mtype < MIGRATE_TYPES)
			count[mtype]++;
	}
	seq_printf(m, "Node %d, zone %8s ", pgdat->node_id, zone->name);
	for (int mtype = 0; mtype < MIGRATE_TYPES; mtype++)
		seq_printf(m, "%12lu ", count[mtype]);
	seq_putc(m, '\n');
}

static void pagetypeinfo_showblockcount(struct seq_file *m, pg_data_t *pgdat)
{
	seq_printf(m, "\n%-23s", "Number of blocks type ");
	for (int mtype = 0; mtype < MIGRATE_TYPES; mtype++)
		seq_printf(m, "%12s ", migratetype_names[mtype]);
	seq_putc(m, '\n');
	walk_zones_in_node(m, pgdat, true, pagetypeinfo_showblockcount_print);
}

static int pagetypeinfo_show(struct seq_file *m, void *arg)
{
	pg_data_t *pgdat = (pg_data_t *)arg;

	if (!node_has_memory(pgdat))
		return 0;
	seq_printf(m, "Page block order: %d\n", pageblock_order);
	seq_printf(m, "Pages per block:  %lu\n", pageblock_nr_pages);
	seq_putc(m, '\n');
	pagetypeinfo_showfree(m, pgdat);
	pagetypeinfo_showblockcount(m, pgdat);
	return 0;
}

/* ---- zoneinfo --------------------------------------------------------- */

static bool is_zone_first_populated(pg_data_t *pgdat, struct zone *zone)
{
	for (int i = 0; i < MAX_NR_ZONES; i++) {
		struct zone *compare = &pgdat->node_zones[i];

		if (populated_zone(compare))
			return zone == compare;
	}
	return false;
}

static void zoneinfo_show_print(struct seq_file *m, pg_data_t *pgdat, struct zone *zone)
{
	seq_printf(m, "Node %d, zone %8s", pgdat->node_id, zone->name);
	if (is_zone_first_populated(pgdat, zone)) {
		seq_printf(m, "\n  per-node stats");
		for (int i = 0; i < NR_VM_NODE_STAT_ITEMS; i++) {
			const char *name = vmstat_text[i + NR_VM_ZONE_STAT_ITEMS];

			if (!*name)
				continue;
			seq_printf(m, "\n      %-12s %lu", name,
				   node_page_state(pgdat, (enum node_stat_item)i));
		}
	}
	seq_printf(m,
		   "\n  pages free     %lu"
		   "\n        min      %lu"
		   "\n        low      %lu"
		   "\n        high     %lu"
		   "\n        spanned  %lu"
		   "\n        present  %lu"
		   "\n        managed  %lu",
		   zone_page_state(zone, NR_FREE_PAGES), min_wmark_pages(zone), low_wmark_pages(zone),
		   high_wmark_pages(zone), zone->spanned_pages, zone->present_pages,
		   zone->managed_pages);

	seq_printf(m, "\n        protection: (%ld", zone->lowmem_reserve[0]);
	for (int i = 1; i < MAX_NR_ZONES; i++)
		seq_printf(m, ", %ld", zone->lowmem_reserve[i]);
	seq_putc(m, ')');

	/* An empty zone has no counters or pagesets worth showing. */
	if (!populated_zone(zone)) {
		seq_putc(m, '\n');
		return;
	}

	for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++)
		seq_printf(m, "\n      %-12s %lu", vmstat_text[i],
			   zone_page_state(zone, (enum zone_stat_item)i));

	seq_printf(m, "\n  pagesets");
	unsigned int cpu;
	for_each_online_cpu(cpu) {
		struct per_cpu_pageset *pageset = per_cpu_ptr(zone->pageset, cpu);

		seq_printf(m,
			   "\n    cpu: %i"
			   "\n              count: %i"
			   "\n              high:  %i"
			   "\n              batch: %i",
			   cpu, pageset->pcp.count, pageset->pcp.high, pageset->pcp.batch);
		seq_printf(m, "\n  vm stats threshold: %d", pageset->stat_threshold);
	}
	seq_printf(m,
		   "\n  node_unreclaimable:  %u"
		   "\n  start_pfn:           %lu",
		   pgdat->kswapd_failures >= MAX_RECLAIM_RETRIES, zone->zone_start_pfn);
	seq_putc(m, '\n');
}

static int zoneinfo_show(struct seq_file *m, void *arg)
{
	walk_zones_in_node(m, (pg_data_t *)arg, false, zoneinfo_show_print);
	return 0;
}

/* ---- vmstat ----------------------------------------------------------- */

#define NR_VMSTAT_ITEMS                                                                 \
	((int)NR_VM_ZONE_STAT_ITEMS + (int)NR_VM_NODE_STAT_ITEMS +                      \
	 (int)NR_VM_WRITEBACK_STAT_ITEMS + (int)NR_VM_EVENT_ITEMS)

static void *vmstat_start(struct seq_file *m, loff_t *pos)
{
	if (*pos >= NR_VMSTAT_ITEMS)
		return NULL;

	unsigned long *v = (unsigned long *)kmalloc(NR_VMSTAT_ITEMS * sizeof(unsigned long),
						   GFP_KERNEL);
	m->private_ = v;
	if (!v)
		return ERR_PTR(-ENOMEM);

	for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++)
		v[i] = global_zone_page_state((enum zone_stat_item)i);
	v += NR_VM_ZONE_STAT_ITEMS;
	for (int i = 0; i < NR_VM_NODE_STAT_ITEMS; i++)
		v[i] = global_node_page_state((enum node_stat_item)i);
	v += NR_VM_NODE_STAT_ITEMS;
	v[NR_DIRTY_THRESHOLD] = 0;
	v[NR_DIRTY_BG_THRESHOLD] = 0;
	if (global_dirty_limits)
		global_dirty_limits(v + NR_DIRTY_BG_THRESHOLD, v + NR_DIRTY_THRESHOLD);
	v += NR_VM_WRITEBACK_STAT_ITEMS;
	all_vm_events(v);
	/* Counted in 512-byte units; shown in KiB. */
	v[PGPGIN] /= 2;
	v[PGPGOUT] /= 2;

	return (unsigned long *)m->private_ + *pos;
}

static void *vmstat_next(struct seq_file *m, void *arg, loff_t *pos)
{
	(*pos)++;
	if (*pos >= NR_VMSTAT_ITEMS)
		return NULL;
	return (unsigned long *)m->private_ + *pos;
}

static int vmstat_show(struct seq_file *m, void *arg)
{
	unsigned long *l = (unsigned long *)arg;
	long off = l - (unsigned long *)m->private_;
	const char *name = vmstat_text[off];

	if (!*name)
		return 0;
	seq_puts(m, name);
	seq_printf(m, " %lu\n", *l);
	return 0;
}

static void vmstat_stop(struct seq_file *m, void *arg)
{
	kfree(m->private_);
	m->private_ = NULL;
}

/* ---- Fragmentation ----------------------------------------------------- */

struct contig_page_info {
	unsigned long free_pages;
	unsigned long free_blocks_total;
	unsigned long free_blocks_suitable;
};

/* A statistics snapshot, taken with the zone lock held or (fragmentation_index) without. */
static void fill_contig_page_info(struct zone *zone, unsigned int suitable_order,
				  struct contig_page_info *info)
	__no_thread_safety_analysis
{
	info->free_pages = 0;
	info->free_blocks_total = 0;
	info->free_blocks_suitable = 0;

	for (unsigned int order = 0; order < MAX_ORDER; order++) {
		unsigned long blocks = zone->free_area[order].nr_free;

		info->free_blocks_total += blocks;
		info->free_pages += blocks << order;
		if (order >= suitable_order)
			info->free_blocks_suitable += blocks << (order - suitable_order);
	}
}

/* x1000: towards 0 the failure is for lack of memory, towards 1000 fragmentation. */
static int __fragmentation_index(unsigned int order, struct contig_page_info *info)
{
	unsigned long requested = 1UL << order;

	if (WARN_ON_ONCE(order >= MAX_ORDER))
		return 0;
	if (!info->free_blocks_total)
		return 0;
	/* A suitable block exists: the request would succeed. */
	if (info->free_blocks_suitable)
		return -1000;
	return 1000 - (int)div_u64(1000 + div_u64((u64)info->free_pages * 1000ULL, (u32)requested),
				   (u32)info->free_blocks_total);
}

int fragmentation_index(struct zone *zone, unsigned int order)
{
	struct contig_page_info info;

	fill_contig_page_info(zone, order, &info);
	return __fragmentation_index(order, &info);
}

/* x1000: the share of free pages that lie in blocks too small for order. */
static int unusable_free_index(unsigned int order, struct contig_page_info *info)
{
	if (!info->free_pages)
		return 1000;
	return (int)div_u64((u64)(info->free_pages - (info->free_blocks_suitable << order)) * 1000ULL,
			    (u32)info->free_pages);
}

/* An index x1000 as "%d.%03d " (1000 is 1.000, -1000 is -1.000). */
static void print_index(struct seq_file *m, int index)
{
	seq_printf(m, "%d.%03d ", index / 1000, index % 1000 < 0 ? -(index % 1000) : index % 1000);
}

/* One zone's line of an index at every order. */
static void index_show_print(struct seq_file *m, pg_data_t *pgdat, struct zone *zone,
			     int (*index)(unsigned int order, struct contig_page_info *info))
{
	struct contig_page_info info;

	seq_printf(m, "Node %d, zone %8s ", pgdat->node_id, zone->name);
	for (unsigned int order = 0; order < MAX_ORDER; ++order) {
		fill_contig_page_info(zone, order, &info);
		print_index(m, index(order, &info));
	}
	seq_putc(m, '\n');
}

static void unusable_show_print(struct seq_file *m, pg_data_t *pgdat, struct zone *zone)
{
	index_show_print(m, pgdat, zone, unusable_free_index);
}

static int unusable_show(struct seq_file *m, void *arg)
{
	pg_data_t *pgdat = (pg_data_t *)arg;

	if (!node_has_memory(pgdat))
		return 0;
	walk_zones_in_node(m, pgdat, true, unusable_show_print);
	return 0;
}

static void extfrag_show_print(struct seq_file *m, pg_data_t *pgdat, struct zone *zone)
{
	index_show_print(m, pgdat, zone, __fragmentation_index);
}

static int extfrag_show(struct seq_file *m, void *arg)
{
	walk_zones_in_node(m, (pg_data_t *)arg, true, extfrag_show_print);
	return 0;
}

const struct seq_operations fragmentation_op = {
	.start = frag_start, .stop = frag_stop, .next = frag_next, .show = frag_show,
};
const struct seq_operations pagetypeinfo_op = {
	.start = frag_start, .stop = frag_stop, .next = frag_next, .show = pagetypeinfo_show,
};
const struct seq_operations zoneinfo_op = {
	.start = frag_start, .stop = frag_stop, .next = frag_next, .show = zoneinfo_show,
};
const struct seq_operations vmstat_op = {
	.start = vmstat_start, .stop = vmstat_stop, .next = vmstat_next, .show = vmstat_show,
};
const struct seq_operations unusable_op = {
	.start = frag_start, .stop = frag_stop, .next = frag_next, .show = unusable_show,
};
const struct seq_operations extfrag_op = {
	.start = frag_start, .stop = frag_stop, .next = frag_next, .show = extfrag_show,
};

} /* extern "C" */
