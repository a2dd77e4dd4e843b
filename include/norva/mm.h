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
#include <norva/pfn_t.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <asm/memory.h>
#include <asm/page.h>
#include <asm/highmem.h>
#include <asm/pgtable.h>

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


/*
 * Mappings (virtual memory areas): flag bits, the fault request and result
 * words, the operations of a mapping, and the address-space interfaces.
 */
#define VM_NONE 0x00000000UL
#define VM_READ 0x00000001UL
#define VM_WRITE 0x00000002UL
#define VM_EXEC 0x00000004UL
#define VM_SHARED 0x00000008UL
#define VM_MAYREAD 0x00000010UL
#define VM_MAYWRITE 0x00000020UL
#define VM_MAYEXEC 0x00000040UL
#define VM_MAYSHARE 0x00000080UL
#define VM_GROWSDOWN 0x00000100UL
#define VM_UFFD_MISSING 0x00000200UL
#define VM_PFNMAP 0x00000400UL
#define VM_DENYWRITE 0x00000800UL
#define VM_UFFD_WP 0x00001000UL
#define VM_LOCKED 0x00002000UL
#define VM_IO 0x00004000UL
#define VM_SEQREAD 0x00008000UL
#define VM_RANDREAD 0x00010000UL
#define VM_DONTCOPY 0x00020000UL
#define VM_DONTEXPAND 0x00040000UL
#define VM_LOCKONFAULT 0x00080000UL
#define VM_ACCOUNT 0x00100000UL
#define VM_NORESERVE 0x00200000UL
#define VM_HUGETLB 0x00400000UL
#define VM_SYNC 0x00800000UL
#define VM_ARCH_1 0x01000000UL
#define VM_WIPEONFORK 0x02000000UL
#define VM_DONTDUMP 0x04000000UL
#define VM_MIXEDMAP 0x10000000UL
#define VM_HUGEPAGE 0x20000000UL
#define VM_NOHUGEPAGE 0x40000000UL
#define VM_MERGEABLE 0x80000000UL

/* Never merged, never locked. */
#define VM_SPECIAL (VM_IO | VM_DONTEXPAND | VM_PFNMAP | VM_MIXEDMAP)
#define VM_LOCKED_CLEAR_MASK (~(VM_LOCKED | VM_LOCKONFAULT))
#define VM_STACK VM_GROWSDOWN
#define VM_STACK_FLAGS (VM_STACK | VM_DATA_DEFAULT_FLAGS | VM_ACCOUNT)
#define VM_DATA_DEFAULT_FLAGS (VM_READ | VM_WRITE | VM_MAYREAD | VM_MAYWRITE | VM_MAYEXEC)
#define VM_STACK_DEFAULT_FLAGS VM_DATA_DEFAULT_FLAGS

/* Fault flag word (vm_fault.flags). */
#define FAULT_FLAG_WRITE 0x001
#define FAULT_FLAG_MKWRITE 0x002
#define FAULT_FLAG_ALLOW_RETRY 0x004
#define FAULT_FLAG_RETRY_NOWAIT 0x008
#define FAULT_FLAG_KILLABLE 0x010
#define FAULT_FLAG_TRIED 0x020
#define FAULT_FLAG_USER 0x040
#define FAULT_FLAG_REMOTE 0x080

/* Fault result word. 0: handled, or nothing left to do. */
typedef unsigned int vm_fault_t;
#define VM_FAULT_OOM 0x0001
#define VM_FAULT_SIGBUS 0x0002
#define VM_FAULT_MAJOR 0x0004
#define VM_FAULT_WRITE 0x0008
#define VM_FAULT_HWPOISON 0x0010
#define VM_FAULT_HWPOISON_LARGE 0x0020
#define VM_FAULT_SIGSEGV 0x0040
#define VM_FAULT_NOPAGE 0x0100
#define VM_FAULT_LOCKED 0x0200
#define VM_FAULT_RETRY 0x0400
#define VM_FAULT_FALLBACK 0x0800
#define VM_FAULT_DONE_COW 0x1000
#define VM_FAULT_ERROR                                                                  \
	(VM_FAULT_OOM | VM_FAULT_SIGBUS | VM_FAULT_SIGSEGV | VM_FAULT_HWPOISON |             \
	 VM_FAULT_HWPOISON_LARGE | VM_FAULT_FALLBACK)

/* Flags of the get_user_pages family. */
#define FOLL_WRITE 0x01
#define FOLL_TOUCH 0x02
#define FOLL_GET 0x04
#define FOLL_DUMP 0x08
#define FOLL_FORCE 0x10
#define FOLL_NOWAIT 0x20
#define FOLL_POPULATE 0x40
#define FOLL_SPLIT 0x80
#define FOLL_HWPOISON 0x100
#define FOLL_NUMA 0x200
#define FOLL_MIGRATION 0x400
#define FOLL_TRIED 0x800
#define FOLL_MLOCK 0x1000
#define FOLL_REMOTE 0x2000
#define FOLL_COW 0x4000
#define FOLL_ANON 0x8000

/* Sizes of a huge entry offered to huge_fault. */
enum page_entry_size {
	PE_SIZE_PTE = 0,
	PE_SIZE_PMD,
	PE_SIZE_PUD,
};

/* One fault request, on the stack of handle_mm_fault. */
struct vm_fault {
	struct vm_area_struct *vma;
	unsigned int flags;	  /* FAULT_FLAG_* */
	gfp_t gfp_mask;		  /* for page-cache pages of this fault */
	pgoff_t pgoff;		  /* page offset of address in the mapping */
	unsigned long address;	  /* faulting address, page aligned */
	pmd_t *pmd;		  /* the PMD entry covering address */
	pud_t *pud;		  /* the top-level entry covering address */
	pte_t orig_pte;		  /* snapshot of the PTE, checked under the lock */
	struct page *cow_page;	  /* private copy of a copy-on-write file fault */
	struct mem_cgroup *memcg; /* charge of cow_page */
	struct page *page;	  /* page returned by ->fault */
	pte_t *pte;		  /* the mapped PTE, NULL when none */
	spinlock_t *ptl;	  /* PTE lock held while pte is locked */
	pgtable_t prealloc_pte;	  /* table allocated before calling the mapping */
};

/* The operations of a mapping; NULL vm_ops marks an anonymous mapping. */
struct vm_operations_struct {
	void (*open)(struct vm_area_struct *area);
	void (*close)(struct vm_area_struct *area);
	int (*split)(struct vm_area_struct *area, unsigned long addr);
	int (*mremap)(struct vm_area_struct *area);
	vm_fault_t (*fault)(struct vm_fault *vmf);
	vm_fault_t (*huge_fault)(struct vm_fault *vmf, enum page_entry_size pe_size);
	void (*map_pages)(struct vm_fault *vmf, pgoff_t start_pgoff, pgoff_t end_pgoff);
	unsigned long (*pagesize)(struct vm_area_struct *area);
	vm_fault_t (*page_mkwrite)(struct vm_fault *vmf);
	vm_fault_t (*pfn_mkwrite)(struct vm_fault *vmf);
	int (*access)(struct vm_area_struct *vma, unsigned long addr, void *buf, int len,
		      int write);
	const char *(*name)(struct vm_area_struct *vma);
	struct page *(*find_special_page)(struct vm_area_struct *vma, unsigned long addr);
};

/* A free-range search request (unmapped_area, unmapped_area_topdown). */
#define VM_UNMAPPED_AREA_TOPDOWN 1
struct vm_unmapped_area_info {
	unsigned long flags;
	unsigned long length;
	unsigned long low_limit;
	unsigned long high_limit;
	unsigned long align_mask;
	unsigned long align_offset;
};

/* A descriptor of a mapping the kernel places into processes itself. */
struct vm_special_mapping {
	const char *name;
	struct page **pages; /* NULL-terminated, served in order */
	vm_fault_t (*fault)(const struct vm_special_mapping *sm, struct vm_area_struct *vma,
			    struct vm_fault *vmf);
	int (*mremap)(const struct vm_special_mapping *sm, struct vm_area_struct *new_vma);
};

struct mmu_gather;
struct zap_details;
struct list_head;
struct mempolicy;
struct rlimit;
struct task_struct;

__BEGIN_DECLS
/* The guard below a stack that grows down, in bytes (boot option "stack_guard_gap="). */
extern unsigned long stack_guard_gap;
extern int sysctl_max_map_count;
/* Hardware protection of new entries, by vm_flags & 0xF. */
extern pgprot_t protection_map[16];
extern unsigned long zero_pfn;
extern unsigned long fault_around_bytes;
extern int randomize_va_space;

/* VMA objects (the "vm_area_struct" cache). */
struct vm_area_struct *vm_area_alloc(struct mm_struct *mm);
struct vm_area_struct *vm_area_dup(struct vm_area_struct *orig);
void vm_area_free(struct vm_area_struct *vma);

/* Lookup and the VMA set; callers hold mmap_sem. */
struct vm_area_struct *find_vma(struct mm_struct *mm, unsigned long addr);
struct vm_area_struct *find_vma_prev(struct mm_struct *mm, unsigned long addr,
				     struct vm_area_struct **pprev);
struct vm_area_struct *find_extend_vma(struct mm_struct *mm, unsigned long addr);
int expand_stack(struct vm_area_struct *vma, unsigned long address);
int expand_downwards(struct vm_area_struct *vma, unsigned long address);
int insert_vm_struct(struct mm_struct *mm, struct vm_area_struct *vma);
int split_vma(struct mm_struct *mm, struct vm_area_struct *vma, unsigned long addr,
	      int new_below);
int __split_vma(struct mm_struct *mm, struct vm_area_struct *vma, unsigned long addr,
		int new_below);
int __vma_adjust(struct vm_area_struct *vma, unsigned long start, unsigned long end,
		 pgoff_t pgoff, struct vm_area_struct *insert, struct vm_area_struct *expand);
struct vm_area_struct *vma_merge(struct mm_struct *mm, struct vm_area_struct *prev,
				 unsigned long addr, unsigned long end, unsigned long vm_flags,
				 struct anon_vma *anon_vma, struct file *file, pgoff_t pgoff,
				 struct mempolicy *policy, struct vm_userfaultfd_ctx vm_userfaultfd_ctx);
struct anon_vma *find_mergeable_anon_vma(struct vm_area_struct *vma);
struct vm_area_struct *copy_vma(struct vm_area_struct **vmap, unsigned long addr,
				unsigned long len, pgoff_t pgoff, bool *need_rmap_locks);
void unlink_file_vma(struct vm_area_struct *vma);

/* Free ranges. */
unsigned long get_unmapped_area(struct file *file, unsigned long addr, unsigned long len,
				unsigned long pgoff, unsigned long flags);
unsigned long unmapped_area(struct vm_unmapped_area_info *info);
unsigned long unmapped_area_topdown(struct vm_unmapped_area_info *info);

/* The architecture's placement routines and the layout of a new program. */
unsigned long arch_get_unmapped_area(struct file *filp, unsigned long addr, unsigned long len,
				     unsigned long pgoff, unsigned long flags);
unsigned long arch_get_unmapped_area_topdown(struct file *filp, unsigned long addr,
					     unsigned long len, unsigned long pgoff,
					     unsigned long flags);
void arch_pick_mmap_layout(struct mm_struct *mm, struct rlimit *rlim_stack);
/* A random page-aligned offset for the mmap base (mmap_rnd_bits pages' worth). */
unsigned long arch_mmap_rnd(void);

/* Protections. */
pgprot_t vm_get_page_prot(unsigned long vm_flags);
int vma_wants_writenotify(struct vm_area_struct *vma, pgprot_t vm_page_prot);
void vma_set_page_prot(struct vm_area_struct *vma);
int vma_is_stack_for_current(struct vm_area_struct *vma);

/* Faults. The caller holds mmap_sem for reading; vma contains address. */
vm_fault_t handle_mm_fault(struct vm_area_struct *vma, unsigned long address,
			   unsigned int flags);
vm_fault_t finish_fault(struct vm_fault *vmf);
vm_fault_t alloc_set_pte(struct vm_fault *vmf, struct mem_cgroup *memcg, struct page *page);
vm_fault_t do_wp_page(struct vm_fault *vmf);
vm_fault_t do_swap_page(struct vm_fault *vmf);
vm_fault_t finish_mkwrite_fault(struct vm_fault *vmf);
struct page *_vm_normal_page(struct vm_area_struct *vma, unsigned long addr, pte_t pte,
			     bool with_public_device);
void print_bad_pte(struct vm_area_struct *vma, unsigned long addr, pte_t pte,
		   struct page *page);
void sync_mm_rss(struct mm_struct *mm);
int fixup_user_fault(struct task_struct *tsk, struct mm_struct *mm, unsigned long address,
		     unsigned int fault_flags, bool *unlocked);

/* Page tables. */
/* 1 (and the entry replaced, its TLB entry flushed) when entry differs from *ptep. */
int ptep_set_access_flags(struct vm_area_struct *vma, unsigned long address, pte_t *ptep,
			  pte_t entry, int dirty);
pte_t ptep_clear_flush(struct vm_area_struct *vma, unsigned long address, pte_t *ptep);
int ptep_clear_flush_young(struct vm_area_struct *vma, unsigned long address, pte_t *ptep);
int __pte_alloc(struct mm_struct *mm, pmd_t *pmd, unsigned long address);
int __pmd_alloc(struct mm_struct *mm, pud_t *pud, unsigned long address);
void unmap_vmas(struct mmu_gather *tlb, struct vm_area_struct *vma, unsigned long start_addr,
		unsigned long end_addr);
void unmap_page_range(struct mmu_gather *tlb, struct vm_area_struct *vma, unsigned long addr,
		      unsigned long end, struct zap_details *details);
void zap_page_range(struct vm_area_struct *vma, unsigned long start, unsigned long size);
void zap_page_range_single(struct vm_area_struct *vma, unsigned long address, unsigned long size,
			   struct zap_details *details);
/* Removes raw-frame entries of a VM_PFNMAP mapping (nothing for other mappings or ranges). */
void zap_vma_ptes(struct vm_area_struct *vma, unsigned long address, unsigned long size);
/* Unmaps the pages of a file range from every mapping (private copies too with even_cows). */
void unmap_mapping_range(struct address_space *mapping, loff_t const holebegin,
			 loff_t const holelen, int even_cows);
void free_pgtables(struct mmu_gather *tlb, struct vm_area_struct *vma, unsigned long floor,
		   unsigned long ceiling);
void free_pgd_range(struct mmu_gather *tlb, unsigned long addr, unsigned long end,
		    unsigned long floor, unsigned long ceiling);
int copy_page_range(struct mm_struct *dst_mm, struct mm_struct *src_mm,
		    struct vm_area_struct *vma);

/*
 * Drivers' page-table services: raw frames mapped as special entries
 * (remap_pfn_range, vm_iomap_memory), single pages or frames inserted from
 * a fault handler (never over an occupied entry: -EBUSY), a callback for
 * every entry of a range (tables created as needed), and the locked entry
 * or the frame behind an address.
 */
typedef int (*pte_fn_t)(pte_t *pte, pgtable_t token, unsigned long addr, void *data);
int remap_pfn_range(struct vm_area_struct *vma, unsigned long addr, unsigned long pfn,
		    unsigned long size, pgprot_t prot);
int vm_iomap_memory(struct vm_area_struct *vma, phys_addr_t start, unsigned long len);
int apply_to_page_range(struct mm_struct *mm, unsigned long addr, unsigned long size,
			pte_fn_t fn, void *data);
pte_t *__get_locked_pte(struct mm_struct *mm, unsigned long addr, spinlock_t **ptl);
int vm_insert_page(struct vm_area_struct *vma, unsigned long addr, struct page *page);
int vm_insert_pfn(struct vm_area_struct *vma, unsigned long addr, unsigned long pfn);
int vm_insert_pfn_prot(struct vm_area_struct *vma, unsigned long addr, unsigned long pfn,
		       pgprot_t pgprot);
int vm_insert_mixed(struct vm_area_struct *vma, unsigned long addr, pfn_t pfn);
vm_fault_t vmf_insert_mixed_mkwrite(struct vm_area_struct *vma, unsigned long addr, pfn_t pfn);
int follow_pte_pmd(struct mm_struct *mm, unsigned long address, unsigned long *start,
		   unsigned long *end, pte_t **ptepp, pmd_t **pmdpp, spinlock_t **ptlp);
int follow_pfn(struct vm_area_struct *vma, unsigned long address, unsigned long *pfn);
/* Prints prefix, the file's last path component and the extent of the mapping at ip. */
void print_vma_addr(const char *prefix, unsigned long ip);
/*
 * Huge pages sub-page by sub-page, the one at addr_hint last (its cache
 * lines stay hot); copy_huge_page_from_user returns the bytes not copied.
 */
void clear_huge_page(struct page *page, unsigned long addr_hint,
		     unsigned int pages_per_huge_page);
void copy_user_huge_page(struct page *dst, struct page *src, unsigned long addr_hint,
			 struct vm_area_struct *vma, unsigned int pages_per_huge_page);
long copy_huge_page_from_user(struct page *dst_page, const void __user *usr_src,
			      unsigned int pages_per_huge_page, bool allow_pagefault);

/* Pinning user pages. */
long __get_user_pages(struct task_struct *tsk, struct mm_struct *mm, unsigned long start,
		      unsigned long nr_pages, unsigned int gup_flags, struct page **pages,
		      struct vm_area_struct **vmas, int *nonblocking);
long get_user_pages_remote(struct task_struct *tsk, struct mm_struct *mm, unsigned long start,
			   unsigned long nr_pages, unsigned int gup_flags, struct page **pages,
			   struct vm_area_struct **vmas, int *locked);
long get_user_pages(unsigned long start, unsigned long nr_pages, unsigned int gup_flags,
		    struct page **pages, struct vm_area_struct **vmas);
long get_user_pages_locked(unsigned long start, unsigned long nr_pages, unsigned int gup_flags,
			   struct page **pages, int *locked);
long get_user_pages_unlocked(unsigned long start, unsigned long nr_pages, struct page **pages,
			     unsigned int gup_flags);
int __get_user_pages_fast(unsigned long start, int nr_pages, int write, struct page **pages);
/* The page at addr of the current address space for a core dump, referenced; NULL for a hole. */
struct page *get_dump_page(unsigned long addr);
struct page *follow_page_mask(struct vm_area_struct *vma, unsigned long address,
			      unsigned int flags, unsigned int *page_mask);
long populate_vma_page_range(struct vm_area_struct *vma, unsigned long start,
			     unsigned long end, int *nonblocking);
int __mm_populate(unsigned long start, unsigned long len, int ignore_errors);

/* Mapping and unmapping. */
unsigned long do_mmap(struct file *file, unsigned long addr, unsigned long len,
		      unsigned long prot, unsigned long flags, unsigned long vm_flags,
		      unsigned long pgoff, unsigned long *populate, struct list_head *uf);
unsigned long mmap_region(struct file *file, unsigned long addr, unsigned long len,
			  unsigned long vm_flags, unsigned long pgoff, struct list_head *uf);
unsigned long vm_mmap_pgoff(struct file *file, unsigned long addr, unsigned long len,
			    unsigned long prot, unsigned long flag, unsigned long pgoff);
unsigned long vm_mmap(struct file *file, unsigned long addr, unsigned long len,
		      unsigned long prot, unsigned long flag, unsigned long offset);
unsigned long ksys_mmap_pgoff(unsigned long addr, unsigned long len, unsigned long prot,
			      unsigned long flags, unsigned long fd, unsigned long pgoff);
int do_munmap(struct mm_struct *mm, unsigned long start, size_t len, struct list_head *uf);
int vm_munmap(unsigned long start, size_t len);
int do_brk_flags(unsigned long addr, unsigned long len, unsigned long flags,
		 struct list_head *uf);
int vm_brk_flags(unsigned long addr, unsigned long len, unsigned long flags);
int vm_brk(unsigned long addr, unsigned long len);
bool may_expand_vm(struct mm_struct *mm, unsigned long flags, unsigned long npages);
void vm_stat_account(struct mm_struct *mm, unsigned long flags, long npages);
struct vm_area_struct *remove_vma(struct vm_area_struct *vma);

/*
 * Changing mappings in place. mprotect_fixup gives [start, end) of one VMA
 * the flags newflags (*pprev: the VMA now covering the range's end);
 * change_protection rewrites the entries of a range and returns how many
 * changed; move_page_tables moves the entries of [old_addr, old_addr + len)
 * to new_addr in new_vma and returns the bytes moved. mmap_sem held for
 * writing.
 */
int mprotect_fixup(struct vm_area_struct *vma, struct vm_area_struct **pprev,
		   unsigned long start, unsigned long end, unsigned long newflags);
unsigned long change_protection(struct vm_area_struct *vma, unsigned long start,
				unsigned long end, pgprot_t newprot, int dirty_accountable,
				int prot_numa);
unsigned long move_page_tables(struct vm_area_struct *vma, unsigned long old_addr,
			       struct vm_area_struct *new_vma, unsigned long new_addr,
			       unsigned long len, bool need_rmap_locks);

/* The system calls of this family (mmap2 reaches sys_mmap_pgoff through the architecture). */
long sys_munmap(unsigned long addr, size_t len);
long sys_brk(unsigned long brk);
long sys_mprotect(unsigned long start, size_t len, unsigned long prot);
long sys_mremap(unsigned long addr, unsigned long old_len, unsigned long new_len,
		unsigned long flags, unsigned long new_addr);
/* Whether the caller may lock memory at all (a locked-memory limit, or the capability). */
bool can_do_mlock(void);
long sys_mlock(unsigned long start, size_t len);
long sys_mlock2(unsigned long start, size_t len, int flags);
long sys_munlock(unsigned long start, size_t len);
long sys_mlockall(int flags);
long sys_madvise(unsigned long start, size_t len_in, int behavior);
long sys_msync(unsigned long start, size_t len, int flags);
long sys_mincore(unsigned long start, size_t len, unsigned char __user *vec);
struct iovec;
long sys_process_vm_readv(pid_t pid, const struct iovec __user *lvec, unsigned long liovcnt,
			  const struct iovec __user *rvec, unsigned long riovcnt,
			  unsigned long flags);
long sys_process_vm_writev(pid_t pid, const struct iovec __user *lvec, unsigned long liovcnt,
			   const struct iovec __user *rvec, unsigned long riovcnt,
			   unsigned long flags);
long sys_munlockall(void);

/*
 * Locked pages (PG_mlocked). mlock_vma_page and munlock_vma_page take a
 * locked page; munlock_vma_page returns the pages of its unit less one.
 * mlock_new_page marks a page just faulted into a locked VMA and not yet
 * visible elsewhere; clear_page_mlock unmarks a page leaving its last
 * mapping; munlock_vma_pages_range clears a VMA's lock flags and unmarks
 * its pages in [start, end) (mmap_sem held for writing).
 */
void mlock_vma_page(struct page *page);
void mlock_new_page(struct page *page);
unsigned int munlock_vma_page(struct page *page);
void clear_page_mlock(struct page *page);
void munlock_vma_pages_range(struct vm_area_struct *vma, unsigned long start,
			     unsigned long end);
/* The locked-memory charge of shared memory: 1 if admitted (a reference on user taken), else 0. */
struct user_struct;
int user_shm_lock(size_t size, struct user_struct *user);
void user_shm_unlock(size_t size, struct user_struct *user);

/*
 * Every file mapping and anon_vma of mm locked at once (mmap_sem held for
 * writing): 0, or -EINTR with none held when a signal is pending.
 */
int mm_take_all_locks(struct mm_struct *mm);
void mm_drop_all_locks(struct mm_struct *mm);
long sys_remap_file_pages(unsigned long start, unsigned long size, unsigned long prot,
			  unsigned long pgoff, unsigned long flags);

/* Special mappings (signal page, vDSO). mmap_sem held for writing. */
struct vm_area_struct *__install_special_mapping(struct mm_struct *mm, unsigned long addr,
						 unsigned long len, unsigned long vm_flags,
						 void *priv,
						 const struct vm_operations_struct *ops);
struct vm_area_struct *_install_special_mapping(struct mm_struct *mm, unsigned long addr,
						unsigned long len, unsigned long vm_flags,
						const struct vm_special_mapping *spec);

/*
 * Fork and teardown of an address space, called by the process code:
 * dup_mmap copies oldmm's mappings (and their copy-on-write page tables)
 * into the new mm, which holds nothing yet; 0 or a negative error, after
 * which the caller drops mm (whose partial copy exit_mmap removes).
 * exit_mmap removes every mapping once the last user of mm is gone.
 */
int dup_mmap(struct mm_struct *mm, struct mm_struct *oldmm);
void exit_mmap(struct mm_struct *mm);
__END_DECLS

/* Pages of a mapping. */
static inline unsigned long vma_pages(const struct vm_area_struct *vma)
{
	return (vma->vm_end - vma->vm_start) >> PAGE_SHIFT;
}

/* Where a mapping's free gap in front starts counting (the stack guard below it). */
static inline unsigned long vm_start_gap(const struct vm_area_struct *vma)
{
	unsigned long vm_start = vma->vm_start;

	if (vma->vm_flags & VM_GROWSDOWN) {
		vm_start -= stack_guard_gap;
		if (vm_start > vma->vm_start)
			vm_start = 0;
	}
	return vm_start;
}

static inline unsigned long vm_end_gap(const struct vm_area_struct *vma)
{
	return vma->vm_end;
}

static inline bool vma_is_anonymous(const struct vm_area_struct *vma)
{
	return !vma->vm_ops;
}

static inline void vma_set_anonymous(struct vm_area_struct *vma)
{
	vma->vm_ops = NULL;
}

/* The first VMA that meets [start_addr, end_addr), or NULL. */
static inline struct vm_area_struct *find_vma_intersection(struct mm_struct *mm,
							   unsigned long start_addr,
							   unsigned long end_addr)
{
	struct vm_area_struct *vma = find_vma(mm, start_addr);

	if (vma && end_addr <= vma->vm_start)
		vma = NULL;
	return vma;
}


/* Page-table walk helpers of user address spaces. */
/* The next 2 MiB (pmd) or 1 GiB (pgd) boundary after addr, or end when that comes first. */
static inline unsigned long pmd_addr_end(unsigned long addr, unsigned long end)
{
	unsigned long boundary = (addr + PMD_SIZE) & PMD_MASK;

	return boundary - 1 < end - 1 ? boundary : end;
}

static inline unsigned long pgd_addr_end(unsigned long addr, unsigned long end)
{
	unsigned long boundary = (unsigned long)((addr + PGDIR_SIZE) & PGDIR_MASK);

	return boundary - 1 < end - 1 ? boundary : end;
}

#define mk_pte(page, prot) pfn_pte(page_to_pfn(page), (prot))
#define pmd_page(pmd) pfn_to_page(pmd_pfn(pmd))
#define pgd_offset(mm, addr) ((mm)->pgd + pgd_index(addr))

/* The split lock of the last-level table a second-level entry points to. */
static inline spinlock_t *pte_lockptr(struct mm_struct *mm, pmd_t *pmd)
{
	return &pmd_page(*pmd)->ptl;
}

/* The mm-wide lock of second-level entries. */
static inline spinlock_t *pmd_lockptr(struct mm_struct *mm, pmd_t *pmd)
{
	return &mm->page_table_lock;
}

/* Maps the entry of address in the table behind pmd (which may be high memory). */
static inline pte_t *pte_offset_map(pmd_t *pmd, unsigned long address)
{
	return (pte_t *)kmap_atomic(pmd_page(*pmd)) + pte_index(address);
}
#define pte_unmap(pte) __kunmap_atomic((void *)(pte))

/*
 * The split PTE locks live in the table pages and travel between
 * functions with the mapped entry they guard; the lock analysis cannot
 * name them, so they are taken and released through these two.
 */
static inline void pte_lock(spinlock_t *ptl) __no_thread_safety_analysis
{
	spin_lock(ptl);
}

static inline void pte_unlock(spinlock_t *ptl) __no_thread_safety_analysis
{
	spin_unlock(ptl);
}

#define pte_offset_map_lock(mm, pmd, address, ptlp)            \
	({                                                         \
		spinlock_t *__ptl = pte_lockptr(mm, pmd);              \
		pte_t *__pte = pte_offset_map(pmd, address);           \
		*(ptlp) = __ptl;                                       \
		pte_lock(__ptl);                                       \
		__pte;                                                 \
	})
#define pte_unmap_unlock(pte, ptl)                             \
	do {                                                       \
		pte_unlock(ptl);                                       \
		pte_unmap(pte);                                        \
	} while (0)

/* The second-level entry of address, its table allocated when missing. */
static inline pmd_t *pmd_alloc(struct mm_struct *mm, pud_t *pud, unsigned long address)
{
	return (unlikely(pud_none(*pud)) && __pmd_alloc(mm, pud, address)) ? NULL
									  : pmd_offset(pud, address);
}

static inline int pte_alloc(struct mm_struct *mm, pmd_t *pmd, unsigned long address)
{
	return unlikely(pmd_none(*pmd)) && __pte_alloc(mm, pmd, address);
}

/* Reports a malformed first-level entry and clears it. */
__BEGIN_DECLS
void pud_clear_bad(pud_t *pud);
__END_DECLS

/* Mappings of a page (0 when unmapped). */
static inline int page_mapcount(struct page *page)
{
	if (unlikely(PageCompound(page)))
		return __page_mapcount(page);
	return atomic_read(&page->_mapcount) + 1;
}

/* Resident-set counters. */
static inline unsigned long get_mm_counter(struct mm_struct *mm, int member)
{
	long val = atomic_long_read(&mm->rss_stat.count[member]);

	return val < 0 ? 0 : (unsigned long)val;
}

static inline void add_mm_counter(struct mm_struct *mm, int member, long value)
{
	atomic_long_add(value, &mm->rss_stat.count[member]);
}

static inline unsigned long get_mm_rss(struct mm_struct *mm)
{
	return get_mm_counter(mm, MM_FILEPAGES) + get_mm_counter(mm, MM_ANONPAGES) +
	       get_mm_counter(mm, MM_SHMEMPAGES);
}

__BEGIN_DECLS
struct inode;
__END_DECLS

#endif /* _NORVA_MM_H */
