/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Page descriptors and physical memory: the flat memory map, the page of a
 * frame number or a linear-map address and back, the zone of a page,
 * reference counting, compound pages, and the memory totals.
 */
#ifndef _NORVA_MM_H
#define _NORVA_MM_H

#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/mm_types.h>
#include <norva/mmzone.h>
#include <norva/page-flags.h>
#include <norva/page_ref.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <asm/memory.h>
#include <asm/page.h>

struct sysinfo;
struct anon_vma;

__BEGIN_DECLS
/* The descriptors of every frame from the first RAM frame on. */
extern struct page *mem_map;
extern unsigned long max_mapnr;
/* Pages managed by the buddy allocator; those of them in high memory. */
extern unsigned long totalram_pages;
extern unsigned long totalhigh_pages;
/* High watermarks and lowmem reserves, summed: pages the allocator keeps. */
extern unsigned long totalreserve_pages;
extern unsigned long totalcma_pages;
/* Low-memory pages and all pages the zones may manage (hash-table sizing). */
extern unsigned long nr_kernel_pages;
extern unsigned long nr_all_pages;
extern unsigned long highest_memmap_pfn;
/* Serialises changes of managed_pages, totalram_pages and totalhigh_pages. */
extern spinlock_t managed_page_count_lock;
extern int min_free_kbytes;
extern int watermark_scale_factor;
extern int percpu_pagelist_fraction;
extern int sysctl_lowmem_reserve_ratio[MAX_NR_ZONES];
extern void *high_memory;

/* Whether a frame lies in memory that has a descriptor and a mapping. */
int pfn_valid(unsigned long pfn);

/* The kernel address of any page: NULL for an unmapped high-memory page. */
void *page_address(const struct page *page);

/* Frees a page whose last reference a put_page dropped. */
void __put_page(struct page *page);

/* Makes each page of a non-compound order-n block independently freeable. */
void split_page(struct page *page, unsigned int order);

/* Gives count pages to (or takes them from) the page's zone totals. */
void adjust_managed_page_count(struct page *page, long count);
/*
 * Frees the pages between start and end (rounded inwards) to the
 * allocator, filled with poison when it is 0..255; logs "Freeing %s
 * memory" when s is given. Returns the number of pages.
 */
unsigned long free_reserved_area(void *start, void *end, int poison, const char *s);
/* Gives one reserved high-memory page to the allocator. */
void free_highmem_page(struct page *page);
/* Hands a boot-time block to the buddy allocator. */
void __free_pages_bootmem(struct page *page, unsigned long pfn, unsigned int order);
/* Marks the frames of [start, end) reserved, their lru empty. */
void reserve_bootmem_region(phys_addr_t start, phys_addr_t end);

/* Memory totals. */
unsigned long nr_free_zone_pages(int offset);
unsigned long nr_free_buffer_pages(void);
unsigned long nr_free_pagecache_pages(void);
void si_meminfo(struct sysinfo *val);
/* Pages cached by all block devices. */
unsigned long nr_blockdev_pages(void);
long si_mem_available(void);
bool is_free_buddy_page(struct page *page);

/* Mappings of one page of a compound page: its own plus the whole-block ones. */
int __page_mapcount(struct page *page);
/* Whether the page belongs to a huge page of the huge-page pools. */
int PageHuge(struct page *page);

/*
 * Boot set-up of the node: the architecture passes four zone sizes and
 * their holes (NULL: none). Then the zonelist and boot pagesets.
 */
void free_area_init_node(int nid, unsigned long *zones_size, unsigned long node_start_pfn,
			 unsigned long *zholes_size);
void free_area_init(unsigned long *zones_size);
void set_dma_reserve(unsigned long new_dma_reserve);
void build_all_zonelists(pg_data_t *pgdat);
/* Per-CPU pagesets of every populated zone, once per-CPU memory works. */
void setup_per_cpu_pageset(void);
/* Memory hot-plug: recompute a zone's per-CPU list sizes; free its pagesets. */
void zone_pcp_update(struct zone *zone);
void zone_pcp_reset(struct zone *zone);

/* The memory summary line of start-up. */
void mem_init_print_info(const char *str);
/* The allocator stress test: runs when "alloc_stress=ROUNDS" asked for it. */
void alloc_stress_run(void);

/*
 * End of start-up (called by the first process): execute-never on the init
 * sections and their release, the initial RAM disk's release, and the
 * read-only kernel text and read-only data.
 */
void free_initmem(void);
void free_initrd_mem(unsigned long start, unsigned long end);
void mark_rodata_ro(void);

/* How a page is mapped: its file's address_space, anon_vma or neither. */
struct address_space *page_mapping(struct page *page);
struct address_space *page_mapping_file(struct page *page);
void *page_rmapping(struct page *page);
struct anon_vma *page_anon_vma(struct page *page);
bool page_mapped(struct page *page);
__END_DECLS

/* Flat memory map: the descriptor of frame pfn is mem_map[pfn - first RAM frame]. */
#define ARCH_PFN_OFFSET (PHYS_PFN_OFFSET)
#define __pfn_to_page(pfn) (mem_map + ((pfn) - ARCH_PFN_OFFSET))
#define __page_to_pfn(page) ((unsigned long)((page) - mem_map) + ARCH_PFN_OFFSET)
#define pfn_to_page __pfn_to_page
#define page_to_pfn __page_to_pfn
#define page_to_phys(page) ((phys_addr_t)page_to_pfn(page) << PAGE_SHIFT)
#define phys_to_page(phys) pfn_to_page((unsigned long)((phys) >> PAGE_SHIFT))
#define virt_to_page(kaddr) pfn_to_page(__phys_to_pfn(__pa(kaddr)))
#define virt_addr_valid(kaddr)                                                                 \
	((unsigned long)(kaddr) >= PAGE_OFFSET && (unsigned long)(kaddr) < (unsigned long)high_memory && \
	 pfn_valid(__phys_to_pfn(__pa(kaddr))))
#define offset_in_page(p) ((unsigned long)(p) & ~PAGE_MASK)

/* The smallest order whose block holds size bytes (0 for size <= 4096). */
static inline __attribute_const__ int get_order(unsigned long size)
{
	if (size <= PAGE_SIZE)
		return 0;
	return 32 - __builtin_clz((unsigned int)((size - 1) >> PAGE_SHIFT));
}

/* The linear-map address of a low-memory page. */
static inline void *lowmem_page_address(const struct page *page)
{
	return __va((phys_addr_t)page_to_pfn(page) << PAGE_SHIFT);
}

static inline enum zone_type page_zonenum(const struct page *page)
{
	return (enum zone_type)((page->flags >> ZONES_PGSHIFT) & ZONES_MASK);
}

static inline struct zone *page_zone(const struct page *page)
{
	return &NODE_DATA(0)->node_zones[page_zonenum(page)];
}

static inline pg_data_t *page_pgdat(const struct page *page)
{
	return NODE_DATA(0);
}

static inline void set_page_zone(struct page *page, enum zone_type zone)
{
	page->flags &= ~(ZONES_MASK << ZONES_PGSHIFT);
	page->flags |= ((unsigned long)zone & ZONES_MASK) << ZONES_PGSHIFT;
}

static inline void set_page_links(struct page *page, enum zone_type zone, int nid,
				  unsigned long pfn)
{
	set_page_zone(page, zone);
}

/* Page-cache and anonymous use of the private word. */
#define page_private(page) ((page)->private_)
#define set_page_private(page, v) ((page)->private_ = (v))

/* Map counts: -1 is unmapped. */
static inline void page_mapcount_reset(struct page *page)
{
	atomic_set(&page->_mapcount, -1);
}

static inline atomic_t *compound_mapcount_ptr(struct page *page)
{
	return &page[1].compound_mapcount;
}

/* Compound pages: order and destructor live in the first tail page. */
enum compound_dtor_id {
	NULL_COMPOUND_DTOR,
	COMPOUND_PAGE_DTOR,
	HUGETLB_PAGE_DTOR,
	TRANSHUGE_PAGE_DTOR,
	NR_COMPOUND_DTORS,
};

typedef void compound_page_dtor(struct page *);

__BEGIN_DECLS
extern compound_page_dtor *const compound_page_dtors[NR_COMPOUND_DTORS];
/* The COMPOUND_PAGE_DTOR destructor: frees the block at its compound order. */
void free_compound_page(struct page *page);
/* Makes an order-n block a compound page (head, tails, order, destructor). */
void prep_compound_page(struct page *page, unsigned int order);
__END_DECLS

static inline void set_compound_page_dtor(struct page *page, enum compound_dtor_id dtor)
{
	page[1].compound_dtor = (unsigned char)dtor;
}

static inline compound_page_dtor *get_compound_page_dtor(struct page *page)
{
	return compound_page_dtors[page[1].compound_dtor];
}

static inline unsigned int compound_order(struct page *page)
{
	if (!PageHead(page))
		return 0;
	return page[1].compound_order;
}

static inline void set_compound_order(struct page *page, unsigned int order)
{
	page[1].compound_order = (unsigned char)order;
}

/* Bytes in the (compound) page. */
static inline unsigned long page_size(struct page *page)
{
	return PAGE_SIZE << compound_order(page);
}

/* References: on a tail page they count on the head. */
static inline int page_count(const struct page *page)
{
	return page_ref_count(compound_head(page));
}

static inline void get_page(struct page *page)
{
	page = compound_head(page);
	page_ref_inc(page);
}

static inline int get_page_unless_zero(struct page *page)
{
	return page_ref_add_unless(page, 1, 0);
}

static inline int put_page_testzero(struct page *page)
{
	return page_ref_dec_and_test(page);
}

static inline void put_page(struct page *page)
{
	page = compound_head(page);
	if (put_page_testzero(page))
		__put_page(page);
}

/* True for a page that was handed out from the emergency reserves. */
static inline bool page_is_pfmemalloc(const struct page *page)
{
	return page->index == ~0UL;
}

static inline void set_page_pfmemalloc(struct page *page)
{
	page->index = ~0UL;
}

static inline void clear_page_pfmemalloc(struct page *page)
{
	page->index = 0;
}

/* The frame is the first of its pageblock. */
static inline bool pageblock_start(unsigned long pfn)
{
	return !(pfn & (pageblock_nr_pages - 1));
}

/*
 * The memory reports of the out-of-memory and sysrq paths: free blocks per
 * zone and order; that, then the RAM, high-memory, reserved and CMA totals.
 * One node: filter and nodemask select nothing further.
 */
__BEGIN_DECLS
void show_free_areas(unsigned int filter, nodemask_t *nodemask);
void show_mem(unsigned int filter, nodemask_t *nodemask);
__END_DECLS

#endif /* _NORVA_MM_H */
