// A machine for the page allocator's tests: RAM is a host buffer at
// physical 0x40000000 reached through the host build's linear map; memblock
// describes it, the allocator's own boot functions build the node and zones,
// and the hand-over releases it. The tests reach the kernel's structures
// through the small C interface below.
#include <norva/highmem.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/percpu.h>
#include <norva/sched.h>
#include <norva/string.h>
#include <norva/vmstat.h>
#include <asm/thread_info.h>

#include "../../../mm/internal.h"

#define FX_RAM 0x40000000ULL

/* The image's sections over a fake image (the summary line measures them). */
extern "C" {
__aligned(4096) char fx_image[0x80000];
}
__asm__(".globl norva_stext\n.set norva_stext, fx_image + 0x1000\n"
	".globl __start_rodata\n.set __start_rodata, fx_image + 0x21000\n"
	".globl norva_etext\n.set norva_etext, fx_image + 0x31000\n"
	".globl norva_init_begin\n.set norva_init_begin, fx_image + 0x40000\n"
	".globl _sinittext\n.set _sinittext, fx_image + 0x40000\n"
	".globl _einittext\n.set _einittext, fx_image + 0x44000\n"
	".globl norva_init_end\n.set norva_init_end, fx_image + 0x48000\n"
	".globl norva_sdata\n.set norva_sdata, fx_image + 0x48000\n"
	".globl norva_edata\n.set norva_edata, fx_image + 0x58000\n"
	".globl norva_bss_start\n.set norva_bss_start, fx_image + 0x58000\n"
	".globl norva_bss_stop\n.set norva_bss_stop, fx_image + 0x5c000\n");

extern "C" {
/* The architecture's side: linear-map offset, frame limits, the boot stack. */
u64 __pv_offset;
unsigned long __pv_phys_pfn_offset;
unsigned long min_low_pfn, max_low_pfn, max_pfn;
void *high_memory;
union thread_union init_thread_union;
unsigned long __per_cpu_offset[NR_CPUS];

/* The taint flags a bad page sets (the panic code's record, kept here). */
static unsigned long fx_tainted;

void add_taint(unsigned flag, int lockdep_ok)
{
	fx_tainted |= 1UL << flag;
}

int test_taint(unsigned flag)
{
	return (fx_tainted >> flag) & 1;
}

/* The task bad-page reports name. */
static struct task_struct fx_task = {};

struct task_struct *get_current(void)
{
	if (!fx_task.comm[0])
		strcpy(fx_task.comm, "fixture");
	return &fx_task;
}

/* Every host page is mapped: the atomic mapping is the linear address. */
void *kmap_atomic(struct page *page)
{
	return lowmem_page_address(page);
}

void __kunmap_atomic(void *kvaddr) {}

int pfn_valid(unsigned long pfn)
{
	return memblock_is_map_memory((phys_addr_t)pfn << PAGE_SHIFT);
}

DECLARE_PER_CPU(struct per_cpu_pageset, boot_pageset);
DECLARE_PER_CPU(struct per_cpu_nodestat, boot_nodestats);

static struct memblock_region *memory_init, *reserved_init;
static struct per_cpu_pageset fx_pagesets[MAX_NR_ZONES];

static void fx_memblock_reset(void)
{
	if (!memory_init) {
		memory_init = memblock.memory.regions;
		reserved_init = memblock.reserved.regions;
	}
	memblock.bottom_up = false;
	memblock.current_limit = MEMBLOCK_ALLOC_ANYWHERE;
	memblock.memory.regions = memory_init;
	memblock.reserved.regions = reserved_init;
	memblock.memory.cnt = memblock.reserved.cnt = 1;
	memblock.memory.max = memblock.reserved.max = INIT_MEMBLOCK_REGIONS;
	memblock.memory.total_size = memblock.reserved.total_size = 0;
	memset(memory_init, 0, sizeof(*memory_init));
	memset(reserved_init, 0, sizeof(*reserved_init));
}

/*
 * Phase one: memory at ram (low_pages of low memory, then high_pages of
 * high memory), the first reserve_pages reserved; the node and zones are
 * built and the zonelist. The caller may reserve more before fx_release.
 */
void fx_setup(void *ram, unsigned long low_pages, unsigned long high_pages,
	      unsigned long reserve_pages)
{
	unsigned long zones[MAX_NR_ZONES] = {}, holes[MAX_NR_ZONES] = {};

	fx_memblock_reset();
	memset(&contig_page_data, 0, sizeof(contig_page_data));
	memset(vm_zone_stat, 0, sizeof(atomic_long_t) * NR_VM_ZONE_STAT_ITEMS);
	memset(vm_node_stat, 0, sizeof(atomic_long_t) * NR_VM_NODE_STAT_ITEMS);
	memset(vm_event_states, 0, sizeof(struct vm_event_state) * NR_CPUS);
	mem_map = NULL;
	nr_kernel_pages = nr_all_pages = 0;
	totalram_pages = totalhigh_pages = totalreserve_pages = 0;
	min_free_kbytes = 1024;
	user_min_free_kbytes = -1;
	for (int i = 0; i < MAX_NR_ZONES; i++)
		sysctl_lowmem_reserve_ratio[i] = i == 0 ? 256 : i == 1 ? 32 : 0;
	page_group_by_mobility_disabled = 0;
	/* Boot pagesets as a fresh kernel has them: no thresholds, no deltas. */
	pageset_init(&boot_pageset);
	boot_pageset.pcp.batch = 1;
	memset(&boot_nodestats, 0, sizeof(boot_nodestats));
	set_cpu_possible(0, true);
	set_cpu_online(0, true);
	set_cpu_present(0, true);

	__pv_phys_pfn_offset = (unsigned long)(FX_RAM >> PAGE_SHIFT);
	__pv_offset = (u64)(FX_RAM - (u32)(unsigned long)ram);

	memblock_add(FX_RAM, (phys_addr_t)(low_pages + high_pages) << PAGE_SHIFT);
	memblock_set_current_limit(FX_RAM + ((phys_addr_t)low_pages << PAGE_SHIFT));
	if (reserve_pages)
		memblock_reserve(FX_RAM, (phys_addr_t)reserve_pages << PAGE_SHIFT);

	min_low_pfn = (unsigned long)(FX_RAM >> PAGE_SHIFT);
	max_low_pfn = min_low_pfn + low_pages;
	max_pfn = max_low_pfn + high_pages;
	high_memory = (char *)ram + (low_pages << PAGE_SHIFT);
	zones[ZONE_DMA] = low_pages;
	zones[ZONE_HIGHMEM] = high_pages;
	free_area_init_node(0, zones, min_low_pfn, holes);
	build_all_zonelists(NULL);
}

/* Phase two: the hand-over of low memory, then each free high frame. */
unsigned long fx_release(void)
{
	unsigned long low;

	/* Each test is a fresh boot: the counters are cleared again. */
	reset_node_managed_pages(NODE_DATA(0));
	low = free_all_bootmem();
	for (unsigned long pfn = max_low_pfn; pfn < max_pfn; pfn++)
		if (!memblock_is_reserved((phys_addr_t)pfn << PAGE_SHIFT))
			free_highmem_page(pfn_to_page(pfn));
	return low;
}

void fx_boot(void *ram, unsigned long low_pages, unsigned long high_pages,
	     unsigned long reserve_pages)
{
	fx_setup(ram, low_pages, high_pages, reserve_pages);
	fx_release();
}

struct zone *fx_zone(int z)
{
	return &NODE_DATA(0)->node_zones[z];
}

struct page *fx_page(unsigned long i)
{
	return pfn_to_page(min_low_pfn + i);
}

unsigned long fx_index(struct page *page)
{
	return page_to_pfn(page) - min_low_pfn;
}

void *fx_addr(struct page *page)
{
	return lowmem_page_address(page);
}

unsigned long fx_nr_free(int z, unsigned int order)
{
	return fx_zone(z)->free_area[order].nr_free;
}

unsigned long fx_list_len(int z, unsigned int order, int mt)
{
	unsigned long n = 0;
	struct list_head *pos;

	list_for_each(pos, &fx_zone(z)->free_area[order].free_list[mt])
		n++;
	return n;
}

/* Free pages by walking the lists (each block counted 2^order). */
unsigned long fx_listed_pages(int z)
{
	unsigned long n = 0;

	for (unsigned int o = 0; o < MAX_ORDER; o++)
		for (int mt = 0; mt < MIGRATE_TYPES; mt++)
			n += fx_list_len(z, o, mt) << o;
	return n;
}

long fx_free_pages(int z)
{
	return atomic_long_read(&fx_zone(z)->vm_stat[NR_FREE_PAGES]);
}

unsigned long fx_managed(int z)
{
	return fx_zone(z)->managed_pages;
}

unsigned long fx_present(int z)
{
	return fx_zone(z)->present_pages;
}

unsigned long fx_totalram(void)
{
	return totalram_pages;
}

unsigned long fx_totalhigh(void)
{
	return totalhigh_pages;
}

int fx_pageblock_mt(struct page *page)
{
	return get_pageblock_migratetype(page);
}

void fx_set_pageblock_mt(struct page *page, int mt)
{
	set_pageblock_migratetype(page, mt);
}

int fx_is_buddy(struct page *page)
{
	return PageBuddy(page);
}

unsigned int fx_buddy_order(struct page *page)
{
	return page_order(page);
}

unsigned long *fx_flags(struct page *page)
{
	return &page->flags;
}

int fx_refcount(struct page *page)
{
	return page_ref_count(page);
}

void fx_get_page(struct page *page)
{
	page_ref_inc(page);
}

unsigned long fx_page_index(struct page *page)
{
	return page->index;
}

unsigned long fx_private(struct page *page)
{
	return page->private_;
}

unsigned long fx_compound_head(struct page *page)
{
	return page->compound_head;
}

unsigned long fx_mapping(struct page *page)
{
	return (unsigned long)page->mapping;
}

unsigned int fx_compound_order(struct page *page)
{
	return compound_order(page);
}

int fx_zone_of(struct page *page)
{
	return page_zonenum(page);
}

/* The zone gets pagesets of its own (CPU 0) with the given list sizes. */
void fx_set_pcp(int z, int high, int batch)
{
	struct per_cpu_pageset *p = &fx_pagesets[z];

	pageset_init(p);
	p->pcp.high = high;
	p->pcp.batch = batch;
	fx_zone(z)->pageset = p;
}

int fx_pcp_count(int z)
{
	return this_cpu_ptr(fx_zone(z)->pageset)->pcp.count;
}

/* The default sizing of a zone's pagesets, as setup_zone_pageset gives. */
void fx_pcp_default(int z, int *high, int *batch)
{
	struct per_cpu_pageset p;

	pageset_init(&p);
	pageset_set_high_and_batch(fx_zone(z), &p);
	*high = p.pcp.high;
	*batch = p.pcp.batch;
}

void fx_set_managed(int z, unsigned long managed)
{
	fx_zone(z)->managed_pages = managed;
}

unsigned long fx_watermark(int z, int which)
{
	return fx_zone(z)->watermark[which];
}

void fx_set_watermarks(int z, unsigned long min, unsigned long low, unsigned long high)
{
	fx_zone(z)->watermark[WMARK_MIN] = min;
	fx_zone(z)->watermark[WMARK_LOW] = low;
	fx_zone(z)->watermark[WMARK_HIGH] = high;
}

long fx_lowmem_reserve(int z, int idx)
{
	return fx_zone(z)->lowmem_reserve[idx];
}

void fx_set_isolated(int z, unsigned long n)
{
	fx_zone(z)->nr_isolate_pageblock = n;
}

unsigned long fx_reserved_highatomic(int z)
{
	return fx_zone(z)->nr_reserved_highatomic;
}

int fx_watermark_ok(int z, unsigned int order, unsigned long mark, int classzone,
		    unsigned int alloc_flags)
{
	return zone_watermark_ok(fx_zone(z), order, mark, classzone, alloc_flags);
}

/* The zone walk with chosen allocation flags (as the slow path calls it). */
struct page *fx_alloc_flags(gfp_t gfp, unsigned int order, int alloc_flags)
{
	struct alloc_context ac = {};

	ac.high_zoneidx = (enum zone_type)gfp_zone(gfp);
	ac.zonelist = node_zonelist(0, gfp);
	ac.migratetype = gfpflags_to_migratetype(gfp);
	ac.preferred_zoneref = first_zones_zonelist(ac.zonelist, ac.high_zoneidx, NULL);
	return get_page_from_freelist(gfp, order, alloc_flags, &ac);
}

int fx_unreserve_highatomic(gfp_t gfp, int force)
{
	struct alloc_context ac = {};

	ac.high_zoneidx = (enum zone_type)gfp_zone(gfp);
	ac.zonelist = node_zonelist(0, gfp);
	ac.migratetype = gfpflags_to_migratetype(gfp);
	return unreserve_highatomic_pageblock(&ac, force);
}

int fx_gfp_zone(gfp_t gfp)
{
	return gfp_zone(gfp);
}

int fx_gfp_migratetype(gfp_t gfp)
{
	return gfpflags_to_migratetype(gfp);
}

int fx_zonelist(int *idx, int max)
{
	struct zoneref *z = NODE_DATA(0)->node_zonelists[0]._zonerefs;
	int n = 0;

	for (; z->zone && n < max; z++)
		idx[n++] = z->zone_idx;
	return n;
}

unsigned long fx_vm_total_pages(void)
{
	return vm_total_pages;
}

int fx_mobility_disabled(void)
{
	return page_group_by_mobility_disabled;
}

void fx_set_mobility_disabled(int off)
{
	page_group_by_mobility_disabled = off;
}

int *fx_min_free_kbytes(void)
{
	return &min_free_kbytes;
}

int *fx_lowmem_reserve_ratio(void)
{
	return sysctl_lowmem_reserve_ratio;
}

unsigned long fx_totalreserve(void)
{
	return totalreserve_pages;
}

unsigned long fx_nr_kernel_pages(void)
{
	return nr_kernel_pages;
}

void fx_set_nr_pages(unsigned long kernel_pages, unsigned long all_pages)
{
	nr_kernel_pages = kernel_pages;
	nr_all_pages = all_pages;
}

unsigned long fx_page_frag_offset(struct page_frag_cache *nc)
{
	return nc->offset;
}

unsigned long fx_sizeof_frag_cache(void)
{
	return sizeof(struct page_frag_cache);
}

} /* extern "C" */
