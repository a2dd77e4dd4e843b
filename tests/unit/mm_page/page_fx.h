// The page allocator as the tests see it: the kernel's entry points
// (page_view.h) and the fixture's view of its structures
// (tests/unit/mm_page/page_fixture.cpp).
#ifndef MM_PAGE_FX_H
#define MM_PAGE_FX_H

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <cstdint>

#include "page_view.h"

extern "C" {
void fx_setup(void *ram, unsigned long low_pages, unsigned long high_pages,
	      unsigned long reserve_pages);
unsigned long fx_release(void);
void fx_boot(void *ram, unsigned long low_pages, unsigned long high_pages,
	     unsigned long reserve_pages);
struct page *fx_page(unsigned long i);
unsigned long fx_index(struct page *page);
void *fx_addr(struct page *page);
unsigned long fx_nr_free(int z, unsigned int order);
unsigned long fx_list_len(int z, unsigned int order, int mt);
unsigned long fx_listed_pages(int z);
long fx_free_pages(int z);
unsigned long fx_managed(int z);
unsigned long fx_present(int z);
unsigned long fx_totalram(void);
unsigned long fx_totalhigh(void);
int fx_pageblock_mt(struct page *page);
void fx_set_pageblock_mt(struct page *page, int mt);
int fx_is_buddy(struct page *page);
unsigned int fx_buddy_order(struct page *page);
unsigned long *fx_flags(struct page *page);
int fx_refcount(struct page *page);
void fx_get_page(struct page *page);
unsigned long fx_page_index(struct page *page);
unsigned long fx_private(struct page *page);
unsigned long fx_compound_head(struct page *page);
unsigned long fx_mapping(struct page *page);
unsigned int fx_compound_order(struct page *page);
int fx_zone_of(struct page *page);
void fx_set_pcp(int z, int high, int batch);
int fx_pcp_count(int z);
void fx_pcp_default(int z, int *high, int *batch);
void fx_set_managed(int z, unsigned long managed);
unsigned long fx_watermark(int z, int which);
void fx_set_watermarks(int z, unsigned long min, unsigned long low, unsigned long high);
long fx_lowmem_reserve(int z, int idx);
unsigned long fx_reserved_highatomic(int z);
int fx_watermark_ok(int z, unsigned int order, unsigned long mark, int classzone,
		    unsigned int alloc_flags);
struct page *fx_alloc_flags(gfp_t gfp, unsigned int order, int alloc_flags);
int fx_unreserve_highatomic(gfp_t gfp, int force);
int fx_gfp_zone(gfp_t gfp);
int fx_gfp_migratetype(gfp_t gfp);
int fx_zonelist(int *idx, int max);
unsigned long fx_vm_total_pages(void);
int fx_mobility_disabled(void);
void fx_set_mobility_disabled(int off);
int *fx_min_free_kbytes(void);
int *fx_lowmem_reserve_ratio(void);
unsigned long fx_totalreserve(void);
unsigned long fx_nr_kernel_pages(void);
void fx_set_nr_pages(unsigned long kernel_pages, unsigned long all_pages);
unsigned long fx_page_frag_offset(struct page_frag_cache *nc);
unsigned long fx_sizeof_frag_cache(void);
int test_taint(unsigned flag);
void fx_set_isolated(int z, unsigned long n);

struct zone *fx_zone(int z);
}

namespace pg {
constexpr int DMA = 0, NORMAL = 1, HIGHMEM = 2, MOVABLE = 3;
constexpr int UNMOVABLE = 0, MOVABLE_MT = 1, RECLAIMABLE = 2, HIGHATOMIC = 3, CMA = 4,
	      ISOLATE = 5;
using ::GFP_DMA, ::GFP_DMA32, ::GFP_KERNEL, ::GFP_ATOMIC, ::GFP_NOWAIT, ::GFP_HIGHUSER_MOVABLE;
constexpr gfp_t HIGHMEM_F = __GFP_HIGHMEM, MOVABLE_F = __GFP_MOVABLE,
		RECLAIMABLE_F = __GFP_RECLAIMABLE, HIGH = __GFP_HIGH, COMP = __GFP_COMP,
		ZERO = __GFP_ZERO, NOWARN = __GFP_NOWARN, ATOMIC_F = __GFP_ATOMIC;
constexpr int WMARK_MIN = 0, WMARK_LOW = 1, WMARK_HIGH = 2;
constexpr int NO_WATERMARKS = 0x04, OOM = 0x08, HARDER = 0x10, PGA_HIGH = 0x20, PGA_CMA = 0x80;
constexpr unsigned long PG_lru = 1ul << 5, PG_slab = 1ul << 8, PG_head = 1ul << 15,
			PG_reserved = 1ul << 11, PG_referenced = 1ul << 2;
constexpr unsigned long RAM_PFN = 0x40000;
constexpr unsigned MAX_ORDER = 12;
} // namespace pg

// A host buffer of whole pages, aligned to the largest block so that the
// linear map keeps blocks contiguous. It is asked for at 2 GiB, where a few
// hundred MiB are free on any host: left to choose, qemu-i386 places a large
// block in the top GiB once the lower holes are too small, where
// AddressSanitizer has no shadow under the emulator.
class Ram {
public:
	explicit Ram(unsigned long pages) : size_((pages + 2048) * 4096)
	{
		raw_ = mmap((void *)0x80000000UL, size_ + (8ul << 20), PROT_READ | PROT_WRITE,
			    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		uintptr_t p = (uintptr_t)raw_;
		base_ = (void *)((p + (8ul << 20) - 1) & ~((8ul << 20) - 1));
	}
	~Ram() { munmap(raw_, size_ + (8ul << 20)); }
	void *base() const { return base_; }

private:
	size_t size_;
	void *raw_, *base_;
};

#endif
