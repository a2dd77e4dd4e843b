/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Per-pageblock bits: each pageblock (512 pages, order 9) of a zone has
 * four bits in the zone's pageblock_flags bitmap: its migrate type (bits
 * 0-2) and the compaction skip hint (bit 3).
 */
#ifndef _NORVA_PAGEBLOCK_FLAGS_H
#define _NORVA_PAGEBLOCK_FLAGS_H

#include <norva/compiler.h>
#include <norva/types.h>

enum pageblock_bits {
	PB_migrate,
	PB_migrate_end = PB_migrate + 3 - 1, /* three bits of migrate type */
	PB_migrate_skip,		     /* compaction skips this block */
	NR_PAGEBLOCK_BITS
};

#define pageblock_order 9
#define pageblock_nr_pages (1UL << pageblock_order)

struct page;

__BEGIN_DECLS
/* The bits of page's pageblock ending at end_bitidx, masked; pfn is page's. */
unsigned long get_pfnblock_flags_mask(struct page *page, unsigned long pfn,
				      unsigned long end_bitidx, unsigned long mask);
/* Replaces those bits atomically (a compare-and-exchange on their word). */
void set_pfnblock_flags_mask(struct page *page, unsigned long flags, unsigned long pfn,
			     unsigned long end_bitidx, unsigned long mask);
__END_DECLS

/* The compaction skip hint of page's pageblock (one bit after the migrate type). */
#define get_pageblock_skip(page)                                                               \
	get_pfnblock_flags_mask(page, page_to_pfn(page), PB_migrate_skip, 1UL)
#define clear_pageblock_skip(page)                                                             \
	set_pfnblock_flags_mask(page, 0UL, page_to_pfn(page), PB_migrate_skip, 1UL)
#define set_pageblock_skip(page)                                                               \
	set_pfnblock_flags_mask(page, 1UL, page_to_pfn(page), PB_migrate_skip, 1UL)

#endif /* _NORVA_PAGEBLOCK_FLAGS_H */
