// The address-space fixture as the host tests see it (vma_fixture.cpp):
// address spaces of one task, mapping calls, faults, forks and the
// read-outs the tests compare. vma_fixture.cpp includes it after the
// kernel's headers, so a prototype here that differs from the kernel's
// does not build.
#ifndef MM_VMA_VMA_HOST_H
#define MM_VMA_VMA_HOST_H

struct page;
struct anon_vma;

#define FX_MAX_MMS 8
/* Fault results of the lookup itself, above the kernel's result bits. */
#define FX_BADMAP 0x10000u
#define FX_BADACCESS 0x20000u
#define FX_FAILED 0x40000
/* Walker callbacks (and the kinds of recorded events). */
#define FX_WALK_PTE 1u
#define FX_WALK_PMD 2u
#define FX_WALK_HOLE 4u
#define FX_WALK_PTE_NONE 8u

/* The kernel's values the tests use (vma_fixture.cpp checks each). */
#define FX_PROT_READ 0x1ul
#define FX_PROT_WRITE 0x2ul
#define FX_PROT_EXEC 0x4ul
#define FX_PROT_GROWSDOWN 0x01000000ul
#define FX_PROT_GROWSUP 0x02000000ul
#define FX_MREMAP_MAYMOVE 1ul
#define FX_MREMAP_FIXED 2ul
#define FX_VM_ACCOUNT 0x00100000ul
#define FX_VM_MAYWRITE 0x20ul
#define FX_VM_IO 0x4000ul
#define FX_VM_MIXEDMAP 0x10000000ul
#define FX_MAP_PRIVATE 0x02ul
#define FX_MAP_FIXED 0x10ul
#define FX_MAP_FIXED_NOREPLACE 0x100000ul
#define FX_VM_READ 0x1ul
#define FX_VM_WRITE 0x2ul
#define FX_VM_GROWSDOWN 0x100ul
#define FX_VM_PFNMAP 0x400ul
#define FX_VM_DATA (0x1ul | 0x2ul | 0x10ul | 0x20ul | 0x40ul)
#define FX_FOLL_WRITE 0x01u
#define FX_FOLL_FORCE 0x10u
#define FX_VM_FAULT_WRITE 0x0008u
#define FX_RLIMIT_STACK 3u

struct fx_vma {
	unsigned long start, end, flags, pgoff;
	struct anon_vma *anon_vma;
	unsigned long chain;  /* anon_vma_chain links of the VMA */
	unsigned long degree; /* its anon_vma's degree */
};

struct fx_walk_event {
	int kind;
	unsigned long addr, next;
};

extern "C" {
void fx_init(void);
int fx_mm_new(void);
void fx_use(int id);
int fx_fork(void);
void fx_exit(int id);
long fx_pages_used(void);
unsigned long fx_tlb_flushes(void);
long fx_node_anon_mapped(void);
void fx_set_guard_pages(unsigned long pages);
void fx_set_max_map_count(int n);
void fx_set_commit_limit(long pages);
void fx_set_rlimit(unsigned int res, unsigned long cur);
unsigned long fx_mmap(unsigned long addr, unsigned long len, unsigned long prot,
		      unsigned long flags);
int fx_munmap(unsigned long addr, unsigned long len);
long fx_mprotect(unsigned long addr, unsigned long len, unsigned long prot);
unsigned long fx_mremap(unsigned long addr, unsigned long old_len, unsigned long new_len,
			unsigned long flags, unsigned long new_addr);
unsigned long fx_total_vm(void);
/* Raw frames and inserted pages in the VMA at addr (mmap_sem held for writing). */
int fx_remap_pfn(unsigned long addr, unsigned long pfn, unsigned long size);
int fx_insert_new_page(unsigned long addr, struct page **page);
int fx_follow_pfn(unsigned long addr, unsigned long *pfn);
/* Entries apply_to_page_range visited over [addr, addr + size), or its error. */
long fx_apply_count(unsigned long addr, unsigned long size);
int fx_page_count(struct page *page);
/* mm_take_all_locks' result, and whether the anon_vma of the VMA at addr was write-locked then. */
int fx_take_all_locks(unsigned long addr, int *anon_locked);
unsigned long fx_locked_vm(void);
long fx_brk(unsigned long brk);
void fx_set_brk_start(unsigned long start);
int fx_insert(unsigned long start, unsigned long end, unsigned long vm_flags);
int fx_vmas(struct fx_vma *out, int max);
const char *fx_check(void);
unsigned long fx_unmapped_area(int topdown, unsigned long length, unsigned long low,
			       unsigned long high, unsigned long align_mask,
			       unsigned long align_offset);
unsigned int fx_fault(unsigned long addr, int write);
unsigned long long fx_pte(unsigned long addr);
unsigned long fx_pte_pfn(unsigned long addr);
int fx_pte_writable(unsigned long addr);
unsigned long fx_zero_pfn(void);
int fx_mapcount(unsigned long addr);
int fx_peek(unsigned long addr);
int fx_poke(unsigned long addr, unsigned char val);
long fx_gup(unsigned long addr, unsigned int gup_flags, struct page **page);
void fx_put_page(struct page *page);
unsigned long fx_page_pfn(struct page *page);
int fx_walk(unsigned long start, unsigned long end, unsigned int callbacks,
	    struct fx_walk_event *events, int max, int *nr);
void fx_set_vma_flags(unsigned long addr, unsigned long set);
int fx_page_referenced(unsigned long addr);
/* The anon_vma the page at addr records as its owner, NULL if none. */
struct anon_vma *fx_page_anon_vma(unsigned long addr);
}

#endif
