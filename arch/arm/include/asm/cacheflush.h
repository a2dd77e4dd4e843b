/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Cache maintenance. There is one cache implementation (ARMv7), so the
 * routines are called directly; the per-record cache table names the same.
 */
#ifndef _ASM_ARM_CACHEFLUSH_H
#define _ASM_ARM_CACHEFLUSH_H

#include <norva/compiler.h>
#include <norva/types.h>

struct cpu_cache_fns {
	void (*flush_icache_all)(void);
	void (*flush_kern_all)(void);
	void (*flush_kern_louis)(void);
	void (*flush_user_all)(void);
	void (*flush_user_range)(unsigned long start, unsigned long end, unsigned int flags);
	void (*coherent_kern_range)(unsigned long start, unsigned long end);
	int (*coherent_user_range)(unsigned long start, unsigned long end);
	void (*flush_kern_dcache_area)(void *addr, size_t size);
	void (*dma_map_area)(const void *start, size_t size, int dir);
	void (*dma_unmap_area)(const void *start, size_t size, int dir);
	void (*dma_flush_range)(const void *start, const void *end);
};

__BEGIN_DECLS
extern struct cpu_cache_fns v7_cache_fns;
extern struct cpu_cache_fns b15_cache_fns;

/*
 * v7_flush_dcache_all, v7_flush_dcache_louis and v7_invalidate_l1 are
 * assembly-only: they clobber callee-saved registers (and the last runs
 * before there is a stack), so C calls the v7_flush_kern_cache_* wrappers.
 */
void v7_flush_icache_all(void);
void v7_flush_kern_cache_all(void);
void v7_flush_kern_cache_louis(void);
void v7_flush_user_cache_all(void);
void v7_flush_user_cache_range(unsigned long start, unsigned long end, unsigned int flags);
void v7_coherent_kern_range(unsigned long start, unsigned long end);
int v7_coherent_user_range(unsigned long start, unsigned long end);
void v7_flush_kern_dcache_area(void *addr, size_t size);
void v7_dma_map_area(const void *start, size_t size, int dir);
void v7_dma_unmap_area(const void *start, size_t size, int dir);
void v7_dma_flush_range(const void *start, const void *end);

struct address_space;
struct page;
/* Writes a page's kernel mapping back (all of a compound page). */
void __flush_dcache_page(struct address_space *mapping, struct page *page);

/* 1 once mark_rodata_ro made the kernel text read-only. */
extern int kernel_set_to_readonly;
/* Around text patching: the kernel text writable, then read-only again (after mark_rodata_ro). */
void set_kernel_text_rw(void);
void set_kernel_text_ro(void);
__END_DECLS

#define __cpuc_flush_icache_all v7_flush_icache_all
#define __cpuc_flush_kern_all v7_flush_kern_cache_all
#define __cpuc_flush_kern_louis v7_flush_kern_cache_louis
#define __cpuc_flush_user_all v7_flush_user_cache_all
#define __cpuc_flush_user_range v7_flush_user_cache_range
#define __cpuc_coherent_kern_range v7_coherent_kern_range
#define __cpuc_coherent_user_range v7_coherent_user_range
#define __cpuc_flush_dcache_area v7_flush_kern_dcache_area
#define dmac_map_area v7_dma_map_area
#define dmac_unmap_area v7_dma_unmap_area
#define dmac_flush_range v7_dma_flush_range

#define flush_cache_all() __cpuc_flush_kern_all()
#define flush_cache_louis() __cpuc_flush_kern_louis()
#define flush_icache_range(s, e) __cpuc_coherent_kern_range(s, e)

/*
 * User pages and the caches. ARMv7 data caches do not alias, so a user
 * mapping going away needs no data-cache work; what is kept coherent is
 * the instruction cache against data the kernel wrote (flush.cpp).
 */
struct vm_area_struct;
struct mm_struct;
static inline void flush_cache_mm(struct mm_struct *mm) {}
static inline void flush_kernel_dcache_page(struct page *page) {}
__BEGIN_DECLS
/* An executable range leaves: the instruction cache is emptied. */
void flush_cache_range(struct vm_area_struct *vma, unsigned long start, unsigned long end);
/* The same for one page, needed only by an ASID-tagged instruction cache. */
void flush_cache_page(struct vm_area_struct *vma, unsigned long user_addr, unsigned long pfn);
/* The kernel wrote the page: its data is written back when next mapped executable. */
void flush_dcache_page(struct page *page);
/* Nothing: the data cache does not alias. */
void __flush_anon_page(struct vm_area_struct *vma, struct page *page, unsigned long vmaddr);
/* Copies into another task's page (ptrace), keeping its instructions coherent. */
void copy_to_user_page(struct vm_area_struct *vma, struct page *page, unsigned long uaddr, void *dst,
		       const void *src, unsigned long len);
/* The coherence step for a slot of instructions executed out of line. */
void flush_uprobe_xol_access(struct page *page, unsigned long uaddr, void *kaddr, unsigned long len);
/* An aliasing instruction cache: the range made coherent at the user address's colour. */
void flush_icache_alias(unsigned long pfn, unsigned long vaddr, unsigned long len);
__END_DECLS
#define flush_anon_page(vma, page, vmaddr) __flush_anon_page(vma, page, vmaddr)

/* Cleans a range the table walker reads (page-table pages). */
#define clean_dcache_area(start, size) cpu_dcache_clean_area(start, size)

#endif
