// A one-node memory model for the memory-extras tests: the node and its
// four zones, per-CPU copies of their pagesets and node deltas placed at
// per-CPU offsets, a small memory map, the node walks, and accessors the
// tests call.
#include <norva/cpumask.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/percpu.h>
#include <norva/string.h>
#include <norva/vmstat.h>
#include <asm/thread_info.h>

namespace {
/* Each CPU's per-CPU area: CPU c's copy of an object lies c areas on. */
constexpr unsigned long kArea = 4096;
struct percpu_objects {
	struct per_cpu_pageset pagesets[MAX_NR_ZONES];
	struct per_cpu_nodestat nodestat;
};
static_assert(sizeof(percpu_objects) <= kArea);
alignas(64) unsigned char areas[NR_CPUS][kArea];
} // namespace

/* The memory map: FX_PAGES descriptors from frame FX_FIRST_PFN on. */
#define FX_PAGES 4096
static struct page fx_mem_map[FX_PAGES];

extern "C" {
struct pglist_data contig_page_data;
struct page *mem_map = fx_mem_map;
unsigned long __pv_phys_pfn_offset = 0x40000; /* RAM from 0x40000000 */
u64 __pv_offset = (u64)(s64)(0x40000000LL - 0xC0000000LL); /* PHYS - PAGE_OFFSET */
unsigned long __per_cpu_offset[NR_CPUS];
union thread_union init_thread_union;

/* A fresh node: zone z manages managed[z] pages (0: unpopulated), ncpus online. */
void fx_vmstat_reset(const unsigned long *managed, unsigned int ncpus)
{
	memset(&contig_page_data, 0, sizeof(contig_page_data));
	memset(areas, 0, sizeof(areas));
	memset(vm_zone_stat, 0, sizeof(atomic_long_t) * NR_VM_ZONE_STAT_ITEMS);
	memset(vm_node_stat, 0, sizeof(atomic_long_t) * NR_VM_NODE_STAT_ITEMS);
	memset(vm_event_states, 0, sizeof(struct vm_event_state) * NR_CPUS);
	percpu_objects *objs = (percpu_objects *)areas[0];
	for (unsigned int c = 0; c < NR_CPUS; c++) {
		__per_cpu_offset[c] = c * kArea;
		set_cpu_online(c, c < ncpus);
		set_cpu_possible(c, true);
	}
	pg_data_t *pgdat = &contig_page_data;
	pgdat->per_cpu_nodestats = &objs->nodestat;
	for (int z = 0; z < MAX_NR_ZONES; z++) {
		struct zone *zone = &pgdat->node_zones[z];
		zone->zone_pgdat = pgdat;
		zone->pageset = &objs->pagesets[z];
		zone->managed_pages = zone->present_pages = zone->spanned_pages = managed[z];
		if (managed[z])
			pgdat->nr_zones = z + 1;
	}
	init_thread_union.thread_info.cpu = 0;
}

/* Descriptor i of the memory map, cleared, in zone z. */
struct page *fx_map_page(unsigned int i, int z)
{
	struct page *page = &fx_mem_map[i];

	memset(page, 0, sizeof(*page));
	page_mapcount_reset(page);
	set_page_zone(page, (enum zone_type)z);
	return page;
}

/* Sets the descriptor fields a dump shows. */
void fx_page_set(struct page *page, unsigned long flag_bits, int refcount, int mapcount,
		 unsigned long mapping, unsigned long index, unsigned long memcg)
{
	page->flags |= flag_bits;
	atomic_set(&page->_refcount, refcount);
	atomic_set(&page->_mapcount, mapcount);
	page->mapping = (struct address_space *)mapping;
	page->index = index;
	page->mem_cgroup = (struct mem_cgroup *)memcg;
}

/* Makes descriptors i .. i + 2^order - 1 a compound page. */
void fx_make_compound(unsigned int i, unsigned int order, int compound_mapcount)
{
	struct page *head = &fx_mem_map[i];

	__SetPageHead(head);
	for (unsigned int t = 1; t < (1u << order); t++)
		head[t].compound_head = (unsigned long)head + 1;
	head[1].compound_order = (unsigned char)order;
	head[1].compound_dtor = COMPOUND_PAGE_DTOR;
	atomic_set(compound_mapcount_ptr(head), compound_mapcount);
}

void fx_set_cpu(unsigned int cpu)
{
	init_thread_union.thread_info.cpu = cpu;
}

struct zone *fx_zone(int z)
{
	return &contig_page_data.node_zones[z];
}

struct pglist_data *fx_node(void)
{
	return &contig_page_data;
}

void fx_set_watermarks(int z, unsigned long min, unsigned long low, unsigned long high)
{
	struct zone *zone = fx_zone(z);
	zone->watermark[WMARK_MIN] = min;
	zone->watermark[WMARK_LOW] = low;
	zone->watermark[WMARK_HIGH] = high;
}

unsigned long fx_drift_mark(int z)
{
	return fx_zone(z)->percpu_drift_mark;
}

int fx_zone_threshold(unsigned int cpu, int z)
{
	return per_cpu_ptr(fx_zone(z)->pageset, cpu)->stat_threshold;
}

void fx_set_zone_threshold(unsigned int cpu, int z, int t)
{
	per_cpu_ptr(fx_zone(z)->pageset, cpu)->stat_threshold = (s8)t;
}

int fx_node_threshold(unsigned int cpu)
{
	return per_cpu_ptr(contig_page_data.per_cpu_nodestats, cpu)->stat_threshold;
}

void fx_set_node_threshold(unsigned int cpu, int t)
{
	per_cpu_ptr(contig_page_data.per_cpu_nodestats, cpu)->stat_threshold = (s8)t;
}

int fx_zone_delta(unsigned int cpu, int z, int item)
{
	return per_cpu_ptr(fx_zone(z)->pageset, cpu)->vm_stat_diff[item];
}

int fx_node_delta(unsigned int cpu, int item)
{
	return per_cpu_ptr(contig_page_data.per_cpu_nodestats, cpu)->vm_node_stat_diff[item];
}

long fx_zone_raw(int z, int item)
{
	return atomic_long_read(&fx_zone(z)->vm_stat[item]);
}

long fx_node_raw(int item)
{
	return atomic_long_read(&contig_page_data.vm_stat[item]);
}

long fx_global_zone_raw(int item)
{
	return atomic_long_read(&vm_zone_stat[item]);
}

long fx_global_node_raw(int item)
{
	return atomic_long_read(&vm_node_stat[item]);
}

/* A page descriptor of zone z (only its zone bits matter here). */
void fx_page_in_zone(struct page *page, int z)
{
	memset(page, 0, sizeof(*page));
	set_page_zone(page, (enum zone_type)z);
}

unsigned long fx_sizeof_page(void)
{
	return sizeof(struct page);
}

unsigned long fx_event(unsigned int cpu, int item)
{
	return vm_event_states[cpu].event[item];
}

void fx_count_event(int item, long delta)
{
	count_vm_events((enum vm_event_item)item, delta);
}

void fx_count_zid_alloc(int zid, long delta)
{
	__count_zid_vm_events(PGALLOC, zid, delta);
}
} /* extern "C" */

