/* SPDX-License-Identifier: GPL-2.0 */
/*
 * High-memory mappings of this architecture: the permanent-kmap range of
 * 512 page slots directly below the linear map, and the per-CPU stacks of
 * 16 atomic fixed-map slots each.
 */
#ifndef _ASM_ARM_HIGHMEM_H
#define _ASM_ARM_HIGHMEM_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/memory.h>
#include <asm/page.h>
#include <asm/pgtable.h>

/* Permanent slots: slot n maps at PKMAP_BASE + n pages. */
#define LAST_PKMAP 512
#define LAST_PKMAP_MASK (LAST_PKMAP - 1)
#define PKMAP_NR(virt) (((unsigned long)(virt) - PKMAP_BASE) >> PAGE_SHIFT)
#define PKMAP_ADDR(nr) (PKMAP_BASE + ((unsigned long)(nr) << PAGE_SHIFT))

static_assert(PKMAP_BASE + LAST_PKMAP * PAGE_SIZE == PAGE_OFFSET);

/* Kernel protection, execute-never. */
#define kmap_prot PAGE_KERNEL

/* The data caches of ARMv7 do not alias: no flush before slot reuse. */
#define flush_cache_kmaps() do { } while (0)

struct page;

__BEGIN_DECLS
/* Maps a high page in a permanent slot (or reuses its slot); may sleep. */
void *kmap_high(struct page *page);
/* Drops a reference taken by kmap_high; never sleeps. */
void kunmap_high(struct page *page);

void *kmap(struct page *page);
void kunmap(struct page *page);
void *kmap_atomic(struct page *page);
void *kmap_atomic_pfn(unsigned long pfn);
void __kunmap_atomic(void *kvaddr);
__END_DECLS

#endif /* _ASM_ARM_HIGHMEM_H */
