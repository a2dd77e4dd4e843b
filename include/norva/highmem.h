/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel mappings of pages that lie outside the linear map (HighMem and
 * Movable zones): the sleeping kmap/kunmap through the permanent pool, and
 * kmap_atomic/kunmap_atomic through per-CPU fixed-map slots, usable in any
 * context. page_address gives the address of any mapped page.
 *
 * Locking: kmap_lock (plain spinlock, process context) guards the pool's
 * counts and entries; each page-address bucket has an interrupt-safe lock,
 * taken inside kmap_lock.
 */
#ifndef _NORVA_HIGHMEM_H
#define _NORVA_HIGHMEM_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/highmem.h>

struct page;

__BEGIN_DECLS
extern unsigned long totalhigh_pages;
/* The last-level entries of the permanent range (set up by paging_init). */
extern pte_t *pkmap_page_table;

/* Start-up: empties the page-address buckets (first thing in start_kernel). */
void page_address_init(void);
/* Records (virtual non-NULL) or forgets the address of a mapped high page. */
void set_page_address(struct page *page, void *virtual_);
/* Unmaps every permanent slot that is mapped but unused, with one TLB flush. */
void kmap_flush_unused(void);
/* The page behind a permanent-slot or linear-map address. */
struct page *kmap_to_page(void *vaddr);
/* Free pages of the populated high-memory zones. */
unsigned int nr_free_highpages(void);
__END_DECLS

#define kunmap_atomic(addr) __kunmap_atomic((void *)(addr))

#endif /* _NORVA_HIGHMEM_H */
