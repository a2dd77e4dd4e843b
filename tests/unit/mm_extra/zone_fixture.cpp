// One Normal zone of 4096 pages (frames 0x40000-0x40fff, eight pageblocks)
// under the real page allocator, for the isolation tests: the memory map,
// frame validity with an optional hole, the boot per-CPU set (every free
// goes straight to the zone), one task and one CPU.
#include <norva/gfp.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/percpu.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/vmstat.h>
#include <asm/thread_info.h>

#include "../../../mm/internal.h"

#define FX_FIRST_PFN 0x40000UL
#define FX_PAGES 4096UL

static struct page fx_map[FX_PAGES];
static unsigned long fx_pageblock_bits[4];
static unsigned long fx_hole_start, fx_hole_end;

extern "C" {
DECLARE_PER_CPU(struct per_cpu_pageset, boot_pageset);

unsigned long __pv_phys_pfn_offset = FX_FIRST_PFN;
u64 __pv_offset = (u64)(s64)(0x40000000LL - 0xC0000000LL);
unsigned long __per_cpu_offset[NR_CPUS];
union thread_union init_thread_union;
int drains;

int pfn_valid(unsigned long pfn)
{
	if (pfn >= fx_hole_start && pfn < fx_hole_end)
		return 0;
	return pfn >= FX_FIRST_PFN && pfn < FX_FIRST_PFN + FX_PAGES;
}

volatile unsigned long jiffies;
int percpu_pagelist_fraction;
unsigned int fx_taints;

void add_taint(unsigned flag, int lockdep_ok)
{
	fx_taints |= 1u << flag;
}

/* The zone's and the system's managed-page totals (the allocator's front end is not linked). */
void adjust_managed_page_count(struct page *page, long count)
{
	page_zone(page)->managed_pages += count;
	totalram_pages += count;
}

/* Per-CPU pages of the zone back to it (the only CPU). */
__weak void drain_all_pages(struct zone *zone)
{
	drains++;
	drain_pages_zone(0, zone);
}

struct zone *fx_normal(void)
{
	return &contig_page_data.node_zones[ZONE_NORMAL];
}

/*
 * A fresh zone, all pageblocks Movable: every page free in order-11 blocks,
 * or every page allocated (count 1) for the test to free what it wants.
 */
void fx_zone_reset(bool all_free)
{
	pg_data_t *pgdat = &contig_page_data;

	memset(pgdat, 0, sizeof(*pgdat));
	memset(fx_map, 0, sizeof(fx_map));
	memset(fx_pageblock_bits, 0, sizeof(fx_pageblock_bits));
	memset(vm_zone_stat, 0, sizeof(atomic_long_t) * NR_VM_ZONE_STAT_ITEMS);
	fx_hole_start = fx_hole_end = 0;
	drains = 0;
	fx_taints = 0;
	strcpy(get_current()->comm, "fixture");
	set_cpu_online(0, true);
	set_cpu_possible(0, true);
	mem_map = fx_map;

	struct per_cpu_pageset *pset = &boot_pageset;
	memset(pset, 0, sizeof(*pset));
	for (int t = 0; t < MIGRATE_PCPTYPES; t++)
		INIT_LIST_HEAD(&pset->pcp.lists[t]);
	pset->pcp.high = 0;
	pset->pcp.batch = 1;
	pgdat->per_cpu_nodestats = NULL;

	for (int z = 0; z < MAX_NR_ZONES; z++) {
		struct zone *zone = &pgdat->node_zones[z];
		zone->zone_pgdat = pgdat;
		zone->pageset = &boot_pageset;
		spin_lock_init(&zone->lock);
		for (unsigned int o = 0; o < MAX_ORDER; o++)
			for (int t = 0; t < MIGRATE_TYPES; t++)
				INIT_LIST_HEAD(&zone->free_area[o].free_list[t]);
	}
	struct zone *zone = fx_normal();
	zone->zone_start_pfn = FX_FIRST_PFN;
	zone->spanned_pages = zone->present_pages = zone->managed_pages = FX_PAGES;
	zone->pageblock_flags = fx_pageblock_bits;
	zone->name = "Normal";
	pgdat->nr_zones = ZONE_NORMAL + 1;
	pgdat->node_start_pfn = FX_FIRST_PFN;
	pgdat->node_spanned_pages = pgdat->node_present_pages = FX_PAGES;

	for (unsigned long i = 0; i < FX_PAGES; i++) {
		struct page *page = &fx_map[i];
		set_page_zone(page, ZONE_NORMAL);
		page_mapcount_reset(page);
		INIT_LIST_HEAD(&page->lru);
	}
	for (unsigned long i = 0; i < FX_PAGES; i += pageblock_nr_pages)
		set_pageblock_migratetype(&fx_map[i], MIGRATE_MOVABLE);
	if (!all_free) {
		for (unsigned long i = 0; i < FX_PAGES; i++)
			init_page_count(&fx_map[i]);
		return;
	}
	for (unsigned long i = 0; i < FX_PAGES; i += MAX_ORDER_NR_PAGES) {
		init_page_count(&fx_map[i]);
		__free_pages(&fx_map[i], MAX_ORDER - 1);
	}
}

void fx_set_hole(unsigned long start_pfn, unsigned long end_pfn)
{
	fx_hole_start = start_pfn;
	fx_hole_end = end_pfn;
}

struct page *fx_pfn_page(unsigned long pfn)
{
	return pfn_to_page(pfn);
}

int fx_pageblock_type(unsigned long pfn)
{
	return get_pageblock_migratetype(pfn_to_page(pfn));
}

void fx_set_pageblock_type(unsigned long pfn, int mt)
{
	set_pageblock_migratetype(pfn_to_page(pfn), mt);
}

long fx_free_pages(void)
{
	return atomic_long_read(&fx_normal()->vm_stat[NR_FREE_PAGES]);
}

long fx_free_cma_pages(void)
{
	return atomic_long_read(&fx_normal()->vm_stat[NR_FREE_CMA_PAGES]);
}

unsigned long fx_nr_isolate_pageblock(void)
{
	return fx_normal()->nr_isolate_pageblock;
}

unsigned long fx_nr_free(unsigned int order)
{
	return fx_normal()->free_area[order].nr_free;
}

/* Free blocks of order on type mt's list. */
unsigned long fx_free_blocks(unsigned int order, int mt)
{
	unsigned long n = 0;
	struct list_head *pos;

	list_for_each(pos, &fx_normal()->free_area[order].free_list[mt])
		n++;
	return n;
}

int fx_page_is_buddy(unsigned long pfn)
{
	return PageBuddy(pfn_to_page(pfn));
}

unsigned int fx_buddy_order(unsigned long pfn)
{
	return page_order(pfn_to_page(pfn));
}

int fx_page_count(unsigned long pfn)
{
	return page_count(pfn_to_page(pfn));
}

/* Frees the pages [pfn, pfn + n) one by one (they merge in the zone). */
void fx_free_range(unsigned long pfn, unsigned long n)
{
	for (unsigned long i = 0; i < n; i++)
		__free_pages(pfn_to_page(pfn + i), 0);
}

/* Allocates one order-0 page through the allocator. */
struct page *fx_alloc_page(gfp_t gfp)
{
	return __alloc_pages_nodemask(gfp, 0, 0, NULL);
}

void fx_set_page_flags(unsigned long pfn, unsigned long flags)
{
	pfn_to_page(pfn)->flags |= flags;
}

void fx_set_page_count(unsigned long pfn, int count)
{
	set_page_count(pfn_to_page(pfn), count);
}

/* Frees the order-n block at pfn (its head holds the reference). */
void fx_free_block(unsigned long pfn, unsigned int order)
{
	__free_pages(pfn_to_page(pfn), order);
}

void fx_get_page(unsigned long pfn)
{
	get_page(pfn_to_page(pfn));
}
} /* extern "C" */

extern "C" {
/* Marks in-use pages [pfn, pfn + n) as movable non-LRU pages. */
void fx_make_movable(unsigned long pfn, unsigned long n)
{
	for (unsigned long i = 0; i < n; i++)
		pfn_to_page(pfn + i)->mapping = (struct address_space *)PAGE_MAPPING_MOVABLE;
}

void fx_set_min_watermark(unsigned long pages)
{
	fx_normal()->watermark[WMARK_MIN] = pages;
}

unsigned long fx_managed_pages(void)
{
	return fx_normal()->managed_pages;
}

bool fx_zone_contiguous(void)
{
	return fx_normal()->contiguous;
}
} /* extern "C" */

extern "C" {
/* An in-use page that is not movable: no mapping. */
void fx_clear_mapping(unsigned long pfn)
{
	pfn_to_page(pfn)->mapping = NULL;
}
} /* extern "C" */

#include <norva/err.h>
#include <norva/seq_file.h>

extern "C" {
/*
 * Reads a whole sequential file as a reader would from position pos:
 * records from start on, each shown into the buffer, until next gives none.
 * Returns the text length, or -1 when a record overflowed the buffer.
 */
long fx_seq_read(const struct seq_operations *op, loff_t pos, char *buf, size_t size)
{
	struct seq_file m;
	memset(&m, 0, sizeof(m));
	m.buf = buf;
	m.size = size;
	m.op = op;
	long ret = 0;

	void *p = op->start(&m, &pos);
	while (p && !IS_ERR(p)) {
		size_t before = m.count;
		int err = op->show(&m, p);
		if (seq_has_overflowed(&m)) {
			ret = -1;
			break;
		}
		if (err > 0)
			m.count = before;
		p = op->next(&m, p, &pos);
	}
	op->stop(&m, p);
	if (IS_ERR(p))
		return PTR_ERR(p);
	if (ret)
		return ret;
	return (long)m.count;
}

/* The node's zone names and the Normal zone's watermarks and reserves. */
void fx_name_zones(void)
{
	static const char *const names[MAX_NR_ZONES] = {"DMA", "Normal", "HighMem", "Movable"};
	for (int z = 0; z < MAX_NR_ZONES; z++)
		contig_page_data.node_zones[z].name = names[z];
}

void fx_set_watermarks(unsigned long min, unsigned long low, unsigned long high)
{
	struct zone *zone = fx_normal();
	zone->watermark[WMARK_MIN] = min;
	zone->watermark[WMARK_LOW] = low;
	zone->watermark[WMARK_HIGH] = high;
	for (int i = 0; i < MAX_NR_ZONES; i++)
		contig_page_data.node_zones[ZONE_MOVABLE].lowmem_reserve[i] = 0;
	zone->lowmem_reserve[2] = 7;
	zone->lowmem_reserve[3] = 7;
}

void fx_count_events(int item, long n)
{
	count_vm_events((enum vm_event_item)item, n);
}
} /* extern "C" */
