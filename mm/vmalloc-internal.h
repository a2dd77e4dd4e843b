/* SPDX-License-Identifier: GPL-2.0 */
/* The vmalloc space's area allocator, shared by its files. */
#ifndef _MM_VMALLOC_INTERNAL_H
#define _MM_VMALLOC_INTERNAL_H

#include <norva/compiler.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/mutex.h>
#include <norva/rbtree.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <norva/vmalloc.h>

#include <asm/pgtable.h>

/* A vmap block covers 256 pages (1 MiB), aligned to its size. */
#define VMAP_BBMAP_BITS 256
#define VMAP_BLOCK_SIZE (VMAP_BBMAP_BITS * PAGE_SIZE)
#define VMAP_MAX_ALLOC 32 /* pages; longer mappings get their own area */

#ifndef PAGE_ALIGNED
#define PAGE_ALIGNED(addr) IS_ALIGNED((unsigned long)(addr), PAGE_SIZE)
#endif
#ifndef NOTIFY_STOP_MASK
#define NOTIFY_STOP_MASK 0x8000
#endif

__BEGIN_DECLS
extern spinlock_t vmap_area_lock;
extern struct rb_root vmap_area_root;
extern struct mutex vmap_purge_lock;
extern unsigned long vmap_area_pcpu_hole;

struct vmap_area *alloc_vmap_area(unsigned long size, unsigned long align, unsigned long vstart,
				  unsigned long vend, int node, gfp_t gfp_mask);
struct vmap_area *find_vmap_area(unsigned long addr);
void __insert_vmap_area(struct vmap_area *va);
void __free_vmap_area(struct vmap_area *va);
void free_vmap_area_noflush(struct vmap_area *va);
void free_unmap_vmap_area(struct vmap_area *va);
bool __purge_vmap_area_lazy(unsigned long start, unsigned long end);
void purge_vmap_area_lazy(void);
unsigned long lazy_max_pages(void);
unsigned long ioremap_area_align(unsigned long size);
void setup_vmalloc_vm(struct vm_struct *vm, struct vmap_area *va, unsigned long flags,
		      const void *caller);

int vmap_page_range_noflush(unsigned long start, unsigned long end, pgprot_t prot,
			    struct page **pages);
void vunmap_page_range(unsigned long addr, unsigned long end);

/*
 * Whether a mapping of count pages can fit the vmalloc space at all; larger
 * counts are refused before their byte size, computed in 32 bits, wraps.
 */
static inline bool vmap_count_fits(unsigned long count)
{
	return count <= (VMALLOC_END - VMALLOC_START) >> PAGE_SHIFT;
}

/* vmap blocks */
void vmap_block_queue_init(unsigned int cpu);
__END_DECLS

#endif /* _MM_VMALLOC_INTERNAL_H */
