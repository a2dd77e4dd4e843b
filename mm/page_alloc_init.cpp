// SPDX-License-Identifier: GPL-2.0
/*
 * Boot set-up of the page allocator and its tuning: the node and its zones
 * with their sizes, the page descriptor map and pageblock bitmaps, the
 * zonelist, the per-CPU page lists, watermarks and lowmem reserves, the
 * memory summary line and the boot-time hash tables.
 */
#include <norva/bug.h>
#include <norva/cmdline.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/log2.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/mutex.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <norva/vmstat.h>
#include <asm/sections.h>

#include "internal.h"

extern "C" {

DECLARE_PER_CPU(struct per_cpu_pageset, boot_pageset);
DEFINE_PER_CPU(struct per_cpu_nodestat, boot_nodestats);

unsigned long nr_kernel_pages __initdata;
unsigned long nr_all_pages __initdata;
unsigned long dma_reserve __initdata;
unsigned long vm_total_pages;
unsigned long highest_memmap_pfn;

int min_free_kbytes = 1024;
int user_min_free_kbytes = -1;
int watermark_scale_factor = 10;
int sysctl_lowmem_reserve_ratio[MAX_NR_ZONES] = {256, 32, 0, 0};
int percpu_pagelist_fraction;
int mminit_loglevel;
int vm_committed_as_batch = 32;

DEFINE_MUTEX(pcp_batch_high_lock);

/* Descriptors cover whole blocks of the largest order around the node. */
#define MEMMAP_ALIGN MAX_ORDER_NR_PAGES

/* Messages of the memory-initialisation checks: shown below mminit_loglevel. */
enum mminit_level { MMINIT_WARNING, MMINIT_VERIFY, MMINIT_TRACE };

static int __init set_mminit_loglevel(char *str)
{
	get_option(&str, &mminit_loglevel);
	return 0;
}
early_param("mminit_loglevel", set_mminit_loglevel);

/* ---- The node, its zones and the memory map ------------------------- */

void __init set_dma_reserve(unsigned long new_dma_reserve)
{
	dma_reserve = new_dma_reserve;
}

static void __init calculate_node_totalpages(struct pglist_data *pgdat,
					     const unsigned long *zones_size,
					     const unsigned long *zholes_size)
{
	unsigned long start = pgdat->node_start_pfn;
	unsigned long totalpages = 0, realtotalpages = 0;

	for (int i = 0; i < MAX_NR_ZONES; i++) {
		struct zone *zone = pgdat->node_zones + i;
		unsigned long size = zones_size[i];
		unsigned long hole = zholes_size ? zholes_size[i] : 0;

		zone->zone_start_pfn = size ? start : 0;
		zone->spanned_pages = size;
		zone->present_pages = size - hole;
		start += size;
		totalpages += size;
		realtotalpages += size - hole;
	}
	pgdat->node_spanned_pages = totalpages;
	pgdat->node_present_pages = realtotalpages;
	pr_debug("On node %d totalpages: %lu\n", pgdat->node_id, realtotalpages);
}

static void __init alloc_node_mem_map(struct pglist_data *pgdat)
{
	unsigned long start, offset;

	if (!pgdat->node_spanned_pages)
		return;

	start = pgdat->node_start_pfn & ~(MEMMAP_ALIGN - 1);
	offset = pgdat->node_start_pfn - start;
	if (!pgdat->node_mem_map) {
		unsigned long end = ALIGN(pgdat_end_pfn(pgdat), MEMMAP_ALIGN);
		unsigned long size = (end - start) * sizeof(struct page);
		struct page *map = (struct page *)memblock_virt_alloc_try_nid_nopanic(
			size, 64, 0, MEMBLOCK_ALLOC_ACCESSIBLE, pgdat->node_id);

		/* Nothing works without descriptors. */
		if (!map)
			panic("Failed to allocate %lu bytes for the memory map\n", size);
		pgdat->node_mem_map = map + offset;
	}
	pr_debug("%s: node %d, pgdat %08lx, node_mem_map %08lx\n", "alloc_node_mem_map",
		 pgdat->node_id, (unsigned long)pgdat, (unsigned long)pgdat->node_mem_map);

	mem_map = NODE_DATA(0)->node_mem_map;
	if (pgdat->node_start_pfn != ARCH_PFN_OFFSET)
		mem_map -= offset;
}

static void __init setup_usemap(struct pglist_data *pgdat, struct zone *zone,
				unsigned long zone_start_pfn, unsigned long zonesize)
{
	unsigned long usemapsize;

	zone->pageblock_flags = NULL;
	usemapsize = roundup(zonesize + (zone_start_pfn & (pageblock_nr_pages - 1)),
			     pageblock_nr_pages);
	usemapsize = (usemapsize >> pageblock_order) * NR_PAGEBLOCK_BITS;
	usemapsize = roundup(usemapsize, 8 * sizeof(unsigned long)) / 8;
	zone->pageblock_flags = (unsigned long *)memblock_virt_alloc_try_nid_nopanic(
		usemapsize, sizeof(unsigned long), 0, MEMBLOCK_ALLOC_ACCESSIBLE, pgdat->node_id);
	if (!zone->pageblock_flags)
		panic("Failed to allocate %lu bytes for the %s zone's pageblock bits\n", usemapsize,
		      zone->name);
}

/* Before the zone is in use: nobody else looks at its lists yet. */
static void zone_init_free_lists(struct zone *zone) __no_thread_safety_analysis
{
	unsigned int order, t;

	for_each_migratetype_order(order, t) {
		INIT_LIST_HEAD(&zone->free_area[order].free_list[t]);
		zone->free_area[order].nr_free = 0;
	}
}

static void __init init_currently_empty_zone(struct zone *zone, unsigned long zone_start_pfn,
					     unsigned long size)
{
	struct pglist_data *pgdat = zone->zone_pgdat;
	int idx = zone_idx(zone);

	if (idx + 1 > pgdat->nr_zones)
		pgdat->nr_zones = idx + 1;
	zone->zone_start_pfn = zone_start_pfn;
	if (mminit_loglevel > MMINIT_TRACE)
		pr_debug("mminit::memmap_init Initialising map node %d zone %lu pfns %lu -> %lu\n",
			 pgdat->node_id, (unsigned long)idx, zone_start_pfn, zone_start_pfn + size);
	zone_init_free_lists(zone);
	zone->initialized = 1;
}

static void __init_single_page(struct page *page, unsigned long pfn, unsigned long zone, int nid)
{
	memset(page, 0, sizeof(*page));
	set_page_links(page, (enum zone_type)zone, nid, pfn);
	init_page_count(page);
	page_mapcount_reset(page);
	INIT_LIST_HEAD(&page->lru);
}

enum meminit_context { MEMINIT_EARLY, MEMINIT_HOTPLUG };

/* Fresh descriptors for a zone's frames; every pageblock starts Movable. */
static void memmap_init_zone(unsigned long size, int nid, unsigned long zone,
			     unsigned long start_pfn, enum meminit_context context)
{
	unsigned long end_pfn = start_pfn + size;

	if (highest_memmap_pfn < end_pfn - 1)
		highest_memmap_pfn = end_pfn - 1;

	for (unsigned long pfn = start_pfn; pfn < end_pfn; pfn++) {
		struct page *page = pfn_to_page(pfn);

		__init_single_page(page, pfn, zone, nid);
		if (context == MEMINIT_HOTPLUG)
			SetPageReserved(page);
		if (!(pfn & (pageblock_nr_pages - 1)))
			set_pageblock_migratetype(page, MIGRATE_MOVABLE);
	}
}

/* Pages the descriptors of a zone of size pages occupy. */
static unsigned long __init calc_memmap_size(unsigned long spanned_pages)
{
	return PAGE_ALIGN(spanned_pages * sizeof(struct page)) >> PAGE_SHIFT;
}

static void lruvec_init(struct lruvec *lruvec)
{
	memset(lruvec, 0, sizeof(*lruvec));
	for (int lru = 0; lru < NR_LRU_LISTS; lru++)
		INIT_LIST_HEAD(&lruvec->lists[lru]);
}

static void __init free_area_init_core(struct pglist_data *pgdat)
{
	int nid = pgdat->node_id;

	spin_lock_init(&pgdat->split_queue_lock);
	INIT_LIST_HEAD(&pgdat->split_queue);
	pgdat->split_queue_len = 0;
	pgdat->node_page_ext = NULL;
	spin_lock_init(&pgdat->lru_lock);
	lruvec_init(&pgdat->lruvec);
	pgdat->lruvec.pgdat = pgdat;
	pgdat->per_cpu_nodestats = &boot_nodestats;

	for (int j = 0; j < MAX_NR_ZONES; j++) {
		struct zone *zone = pgdat->node_zones + j;
		unsigned long size = zone->spanned_pages;
		unsigned long freesize = zone->present_pages;
		unsigned long zone_start_pfn = zone->zone_start_pfn;
		unsigned long memmap_pages = calc_memmap_size(size);

		/* Low memory pays for the descriptors of its own frames. */
		if (!is_highmem_idx(j)) {
			if (freesize >= memmap_pages) {
				freesize -= memmap_pages;
				if (memmap_pages)
					printk(KERN_DEBUG "  %s zone: %lu pages used for memmap\n",
					       zone_names[j], memmap_pages);
			} else {
				pr_warn("  %s zone: %lu pages exceeds freesize %lu\n", zone_names[j],
					memmap_pages, freesize);
			}
		}

		if (j == 0 && freesize > dma_reserve) {
			freesize -= dma_reserve;
			printk(KERN_DEBUG "  %s zone: %lu pages reserved\n", zone_names[0],
			       dma_reserve);
		}

		if (!is_highmem_idx(j))
			nr_kernel_pages += freesize;
		else if (nr_kernel_pages > memmap_pages * 2)
			nr_kernel_pages -= memmap_pages;
		nr_all_pages += freesize;

		zone->managed_pages = freesize;
		zone->name = zone_names[j];
		zone->zone_pgdat = pgdat;
		spin_lock_init(&zone->lock);
		zone->pageset = &boot_pageset;
		if (zone->present_pages)
			printk(KERN_DEBUG "  %s zone: %lu pages, LIFO batch:%u\n", zone->name,
			       zone->present_pages, zone_batchsize(zone));

		if (!size)
			continue;

		setup_usemap(pgdat, zone, zone_start_pfn, size);
		init_currently_empty_zone(zone, zone_start_pfn, size);
		memmap_init_zone(size, nid, (unsigned long)j, zone_start_pfn, MEMINIT_EARLY);
	}
}

void __init free_area_init_node(int nid, unsigned long *zones_size, unsigned long node_start_pfn,
				unsigned long *zholes_size)
{
	pg_data_t *pgdat = NODE_DATA(nid);

	/* The node record must start zeroed. */
	WARN_ON(pgdat->nr_zones || pgdat->kswapd_classzone_idx);

	pgdat->node_id = nid;
	pgdat->node_start_pfn = node_start_pfn;
	pgdat->per_cpu_nodestats = NULL;

	calculate_node_totalpages(pgdat, zones_size, zholes_size);
	alloc_node_mem_map(pgdat);
	free_area_init_core(pgdat);
}

void __init free_area_init(unsigned long *zones_size)
{
	free_area_init_node(0, zones_size, ARCH_PFN_OFFSET, NULL);
}

void __init reserve_bootmem_region(phys_addr_t start, phys_addr_t end)
{
	unsigned long start_pfn = (unsigned long)(start >> PAGE_SHIFT);
	unsigned long end_pfn = (unsigned long)((end + PAGE_SIZE - 1) >> PAGE_SHIFT);

	for (; start_pfn < end_pfn; start_pfn++) {
		if (pfn_valid(start_pfn)) {
			struct page *page = pfn_to_page(start_pfn);

			INIT_LIST_HEAD(&page->lru);
			SetPageReserved(page);
		}
	}
}

/* ---- Zonelists ------------------------------------------------------ */

static DEFINE_SPINLOCK(zonelist_lock);

static void build_zonelists(pg_data_t *pgdat)
{
	struct zoneref *zonerefs = pgdat->node_zonelists[0]._zonerefs;
	int nr_zones = 0;

	for (int zone_type = MAX_NR_ZONES - 1; zone_type >= 0; zone_type--) {
		struct zone *zone = pgdat->node_zones + zone_type;

		if (populated_zone(zone)) {
			zonerefs[nr_zones].zone = zone;
			zonerefs[nr_zones].zone_idx = zone_type;
			nr_zones++;
		}
	}
	zonerefs[nr_zones].zone = NULL;
	zonerefs[nr_zones].zone_idx = 0;
}

static void __build_all_zonelists(void *data)
{
	spin_lock(&zonelist_lock);
	build_zonelists(NODE_DATA(0));
	spin_unlock(&zonelist_lock);
}

static void mminit_verify_zonelist(void)
{
	pg_data_t *pgdat = NODE_DATA(0);

	if (mminit_loglevel < MMINIT_VERIFY)
		return;
	for (int i = 0; i < MAX_NR_ZONES; i++) {
		struct zone *zone = pgdat->node_zones + i;
		struct zoneref *z;
		struct zone *zonel;

		if (!populated_zone(zone))
			continue;
		printk(KERN_DEBUG "mminit::zonelist %s %d:%s = ", "general", pgdat->node_id,
		       zone->name);
		for_each_zone_zonelist(zonel, z, pgdat->node_zonelists, (enum zone_type)i)
			pr_cont("%d:%s ", 0, zonel->name);
		pr_cont("\n");
	}
}

static void pageset_setup_boot(struct per_cpu_pageset *p)
{
	pageset_init(p);
	/* high 0, batch 1: every freed page goes straight to the zone. */
	p->pcp.high = 0;
	p->pcp.batch = 1;
}

static void __init build_all_zonelists_init(void)
{
	__build_all_zonelists(NULL);
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
		pageset_setup_boot(per_cpu_ptr(&boot_pageset, cpu));
	mminit_verify_zonelist();
}

void build_all_zonelists(pg_data_t *pgdat)
{
	static bool booted;

	if (!booted) {
		build_all_zonelists_init();
		booted = true;
	} else {
		__build_all_zonelists(pgdat);
	}
	vm_total_pages = nr_free_pagecache_pages();

	/* Fewer pages than one pageblock per migrate type: no grouping. */
	page_group_by_mobility_disabled = vm_total_pages < pageblock_nr_pages * MIGRATE_TYPES;

	pr_info("Built %i zonelists, mobility grouping %s.  Total pages: %ld\n", 1,
		page_group_by_mobility_disabled ? "off" : "on", (long)vm_total_pages);
}

/*
 * The CPU-hotplug tear-down state ("mm/page_alloc:dead") joins when CPU
 * hotplug exists; until then no CPU ever goes away and
 * page_alloc_cpu_dead has no caller.
 */
void __init page_alloc_init(void)
{
}

/* ---- Watermarks and reserves ---------------------------------------- */

void calculate_totalreserve_pages(void)
{
	struct pglist_data *pgdat = NODE_DATA(0);
	unsigned long reserve_pages = 0;

	pgdat->totalreserve_pages = 0;
	for (int i = 0; i < MAX_NR_ZONES; i++) {
		struct zone *zone = pgdat->node_zones + i;
		long max = 0;

		/* The largest reserve any higher request keeps here. */
		for (int j = i; j < MAX_NR_ZONES; j++)
			if (zone->lowmem_reserve[j] > max)
				max = zone->lowmem_reserve[j];

		max += (long)high_wmark_pages(zone);
		if ((unsigned long)max > zone->managed_pages)
			max = (long)zone->managed_pages;
		pgdat->totalreserve_pages += (unsigned long)max;
		reserve_pages += (unsigned long)max;
	}
	totalreserve_pages = reserve_pages;
}

void setup_per_zone_lowmem_reserve(void)
{
	struct pglist_data *pgdat = NODE_DATA(0);

	for (int j = 0; j < MAX_NR_ZONES; j++) {
		struct zone *zone = pgdat->node_zones + j;
		unsigned long managed_pages = zone->managed_pages;

		zone->lowmem_reserve[j] = 0;
		for (int idx = j - 1; idx >= 0; idx--) {
			struct zone *lower_zone = pgdat->node_zones + idx;

			if (sysctl_lowmem_reserve_ratio[idx] < 1) {
				sysctl_lowmem_reserve_ratio[idx] = 0;
				lower_zone->lowmem_reserve[j] = 0;
			} else {
				lower_zone->lowmem_reserve[j] =
					(long)(managed_pages /
					       (unsigned long)sysctl_lowmem_reserve_ratio[idx]);
			}
			managed_pages += lower_zone->managed_pages;
		}
	}
	calculate_totalreserve_pages();
}

static DEFINE_SPINLOCK(wmark_lock);

void setup_per_zone_wmarks(void)
{
	unsigned long pages_min = (unsigned long)min_free_kbytes >> (PAGE_SHIFT - 10);
	unsigned long lowmem_pages = 0;
	struct zone *zone;
	unsigned long flags;

	for_each_zone(zone)
		if (!is_highmem(zone))
			lowmem_pages += zone->managed_pages;

	spin_lock_irqsave(&wmark_lock, flags);
	for_each_zone(zone) {
		u64 tmp;
		unsigned long gap;

		spin_lock(&zone->lock);
		tmp = (u64)pages_min * zone->managed_pages;
		if (lowmem_pages)
			tmp = div64_u64(tmp, lowmem_pages);
		else
			tmp = 0;
		if (is_highmem(zone)) {
			/* High memory keeps a small fixed reserve: 32 to 128 pages. */
			unsigned long min_pages = zone->managed_pages / 1024;

			min_pages = clamp(min_pages, 32UL, 128UL);
			zone->watermark[WMARK_MIN] = min_pages;
		} else {
			zone->watermark[WMARK_MIN] = (unsigned long)tmp;
		}

		/* Written in two parts so that the product cannot overflow. */
		gap = (zone->managed_pages / 10000) * (unsigned long)watermark_scale_factor +
		      ((zone->managed_pages % 10000) * (unsigned long)watermark_scale_factor) / 10000;
		gap = max((unsigned long)(tmp >> 2), gap);
		zone->watermark[WMARK_LOW] = min_wmark_pages(zone) + gap;
		zone->watermark[WMARK_HIGH] = min_wmark_pages(zone) + gap * 2;
		spin_unlock(&zone->lock);
	}
	spin_unlock_irqrestore(&wmark_lock, flags);
	calculate_totalreserve_pages();
}

/* min_free_kbytes = sqrt(16 x low memory in KiB), within 128..65536. */
int __init init_per_zone_wmark_min(void)
{
	unsigned long lowmem_kbytes = nr_free_buffer_pages() * (PAGE_SIZE >> 10);
	int new_min_free_kbytes = (int)int_sqrt(lowmem_kbytes * 16);

	if (new_min_free_kbytes > user_min_free_kbytes)
		min_free_kbytes = clamp(new_min_free_kbytes, 128, 65536);
	else
		pr_warn("min_free_kbytes is not updated to %d because user defined value %d is preferred\n",
			new_min_free_kbytes, user_min_free_kbytes);
	setup_per_zone_wmarks();
	refresh_zone_stat_thresholds();
	setup_per_zone_lowmem_reserve();
	return 0;
}
postcore_initcall(init_per_zone_wmark_min);

/* The batch of the overcommit counter. */
static int __init mm_compute_batch_init(void)
{
	unsigned long nr = num_present_cpus() ? num_present_cpus() : 1;
	unsigned long memsized_batch = (totalram_pages / nr) / 256;

	vm_committed_as_batch = (int)max(memsized_batch, max(2 * nr, 32UL));
	return 0;
}
device_initcall(mm_compute_batch_init);

/* ---- The memory summary --------------------------------------------- */

void __init mem_init_print_info(const char *str)
{
	unsigned long physpages = NODE_DATA(0)->node_present_pages;
	unsigned long codesize = (unsigned long)(_etext - _stext);
	unsigned long datasize = (unsigned long)(_edata - _sdata);
	unsigned long rosize = (unsigned long)(_etext - __start_rodata);
	unsigned long bss_size = (unsigned long)(__bss_stop - __bss_start);
	unsigned long init_data_size = (unsigned long)(__init_end - __init_begin);
	unsigned long init_code_size = (unsigned long)(_einittext - _sinittext);

	/* A part that lies inside another section is counted once. */
#define adj_init_size(start, end, size, pos, adj)                                              \
	do {                                                                                   \
		if ((unsigned long)(start) <= (unsigned long)(pos) &&                          \
		    (unsigned long)(pos) < (unsigned long)(end) && (size) > (adj))             \
			size -= adj;                                                           \
	} while (0)

	adj_init_size(__init_begin, __init_end, init_data_size, _sinittext, init_code_size);
	adj_init_size(_stext, _etext, codesize, _sinittext, init_code_size);
	adj_init_size(_sdata, _edata, datasize, __init_begin, init_data_size);
	adj_init_size(_stext, _etext, codesize, __start_rodata, rosize);
	adj_init_size(_sdata, _edata, datasize, __start_rodata, rosize);
#undef adj_init_size

	pr_info("Memory: %luK/%luK available (%luK kernel code, %luK rwdata, %luK rodata, %luK init, %luK bss, %luK reserved, %luK cma-reserved, %luK highmem%s%s)\n",
		global_zone_page_state(NR_FREE_PAGES) << (PAGE_SHIFT - 10),
		physpages << (PAGE_SHIFT - 10), codesize >> 10, datasize >> 10, rosize >> 10,
		(init_data_size + init_code_size) >> 10, bss_size >> 10,
		(physpages - totalram_pages - totalcma_pages) << (PAGE_SHIFT - 10),
		totalcma_pages << (PAGE_SHIFT - 10), totalhigh_pages << (PAGE_SHIFT - 10),
		str ? ", " : "", str ? str : "");
}

} /* extern "C" */
