// SPDX-License-Identifier: GPL-2.0
/*
 * vm_map_ram: short mappings (up to 32 pages) are carved out of per-CPU
 * 1 MiB blocks of the vmalloc space, so that most calls take no global
 * lock and flush no TLB. A block hands out pieces from its bottom up; a
 * released piece is only unmapped, and the block's addresses go back to
 * the area allocator (with one TLB flush) when every piece is released or
 * the block is purged as fragmented.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/log2.h>
#include <norva/percpu.h>
#include <norva/preempt.h>
#include <norva/radix-tree.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/vmalloc.h>

#include <asm/pgtable_kernel.h>

#include "vmalloc-internal.h"

#define GFP_VMAP_RECLAIM_MASK                                                              \
	(__GFP_RECLAIM | __GFP_HIGH | __GFP_IO | __GFP_FS | __GFP_NOWARN | __GFP_RETRY_MAYFAIL | \
	 __GFP_NOFAIL | __GFP_NORETRY | __GFP_MEMALLOC | __GFP_NOMEMALLOC | __GFP_ATOMIC)

struct vmap_block_queue {
	spinlock_t lock;
	struct list_head free; /* this CPU's blocks with pages left, oldest first */
};

struct vmap_block {
	spinlock_t lock;
	struct vmap_area *va;
	unsigned long free, dirty;       /* pages never handed out; released again */
	unsigned long dirty_min, dirty_max; /* page range holding released pieces */
	struct list_head free_list;
	struct callback_head callback_head;
	struct list_head purge;
};

static DEFINE_PER_CPU(struct vmap_block_queue, vmap_block_queue);

/* Blocks by index, to find the block of a released piece. */
static DEFINE_SPINLOCK(vmap_block_tree_lock);
static RADIX_TREE(vmap_block_tree, GFP_ATOMIC);

static unsigned long addr_to_vb_idx(unsigned long addr)
{
	addr -= VMALLOC_START & ~(VMAP_BLOCK_SIZE - 1);
	return addr / VMAP_BLOCK_SIZE;
}

static void *vmap_block_vaddr(unsigned long va_start, unsigned long pages_off)
{
	unsigned long addr = va_start + (pages_off << PAGE_SHIFT);

	BUG_ON(addr_to_vb_idx(addr) != addr_to_vb_idx(va_start));
	return (void *)addr;
}

/* The smallest order whose pages hold size bytes. */
static unsigned int vb_order(unsigned long size)
{
	return fls((size - 1) >> PAGE_SHIFT);
}

extern "C" void vmap_block_queue_init(unsigned int cpu)
{
	struct vmap_block_queue *vbq = &per_cpu(vmap_block_queue, cpu);

	spin_lock_init(&vbq->lock);
	INIT_LIST_HEAD(&vbq->free);
}

static void *new_vmap_block(unsigned int order, gfp_t gfp_mask)
{
	struct vmap_block_queue *vbq;
	struct vmap_block *vb;
	struct vmap_area *va;
	unsigned long vb_idx;
	void *vaddr;
	int err;

	vb = (struct vmap_block *)kmalloc(sizeof(*vb), gfp_mask & GFP_VMAP_RECLAIM_MASK);
	if (unlikely(!vb))
		return ERR_PTR(-ENOMEM);

	va = alloc_vmap_area(VMAP_BLOCK_SIZE, VMAP_BLOCK_SIZE, VMALLOC_START, VMALLOC_END,
			     NUMA_NO_NODE, gfp_mask);
	if (IS_ERR(va)) {
		kfree(vb);
		return (void *)va;
	}

	err = radix_tree_preload(gfp_mask);
	if (unlikely(err)) {
		kfree(vb);
		/* Never mapped: back to the allocator at once. */
		spin_lock(&vmap_area_lock);
		__free_vmap_area(va);
		spin_unlock(&vmap_area_lock);
		return ERR_PTR(err);
	}

	vaddr = vmap_block_vaddr(va->va_start, 0);
	spin_lock_init(&vb->lock);
	vb->va = va;
	BUG_ON(VMAP_BBMAP_BITS <= (1UL << order));
	vb->free = VMAP_BBMAP_BITS - (1UL << order);
	vb->dirty = 0;
	vb->dirty_min = VMAP_BBMAP_BITS;
	vb->dirty_max = 0;
	INIT_LIST_HEAD(&vb->free_list);

	vb_idx = addr_to_vb_idx(va->va_start);
	spin_lock(&vmap_block_tree_lock);
	err = radix_tree_insert(&vmap_block_tree, vb_idx, vb);
	spin_unlock(&vmap_block_tree_lock);
	BUG_ON(err);
	radix_tree_preload_end();

	vbq = raw_cpu_ptr(&vmap_block_queue);
	spin_lock(&vbq->lock);
	list_add_tail(&vb->free_list, &vbq->free);
	spin_unlock(&vbq->lock);

	return vaddr;
}

static void vmap_block_free_rcu(struct rcu_head *head)
{
	kfree(container_of(head, struct vmap_block, callback_head));
}

static void free_vmap_block(struct vmap_block *vb)
{
	struct vmap_block *tmp;
	unsigned long vb_idx = addr_to_vb_idx(vb->va->va_start);

	spin_lock(&vmap_block_tree_lock);
	tmp = (struct vmap_block *)radix_tree_delete(&vmap_block_tree, vb_idx);
	spin_unlock(&vmap_block_tree_lock);
	BUG_ON(tmp != vb);

	free_vmap_area_noflush(vb->va);
	call_rcu(&vb->callback_head, vmap_block_free_rcu);
}

static void purge_fragmented_blocks(unsigned int cpu)
{
	LIST_HEAD(purge);
	struct vmap_block *vb, *n_vb;
	struct vmap_block_queue *vbq = &per_cpu(vmap_block_queue, cpu);

	rcu_read_lock();
	list_for_each_entry_safe(vb, n_vb, &vbq->free, free_list) {
		/* Nothing mapped, yet the released pages cannot be reused before a purge. */
		if (!(vb->free + vb->dirty == VMAP_BBMAP_BITS && vb->dirty != VMAP_BBMAP_BITS))
			continue;

		spin_lock(&vb->lock);
		if (vb->free + vb->dirty == VMAP_BBMAP_BITS && vb->dirty != VMAP_BBMAP_BITS) {
			vb->free = 0;
			vb->dirty = VMAP_BBMAP_BITS;
			vb->dirty_min = 0;
			vb->dirty_max = VMAP_BBMAP_BITS;
			spin_lock(&vbq->lock);
			list_del(&vb->free_list);
			spin_unlock(&vbq->lock);
			spin_unlock(&vb->lock);
			list_add_tail(&vb->purge, &purge);
		} else {
			spin_unlock(&vb->lock);
		}
	}
	rcu_read_unlock();

	list_for_each_entry_safe(vb, n_vb, &purge, purge) {
		list_del(&vb->purge);
		free_vmap_block(vb);
	}
}

extern "C" void purge_fragmented_blocks_allcpus(void)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu)
		purge_fragmented_blocks(cpu);
}

static void *vb_alloc(unsigned long size, gfp_t gfp_mask)
{
	struct vmap_block_queue *vbq;
	struct vmap_block *vb;
	void *vaddr = NULL;
	unsigned int order;

	BUG_ON(offset_in_page(size));
	BUG_ON(size > PAGE_SIZE * VMAP_MAX_ALLOC);
	if (WARN_ON(size == 0))
		return NULL;
	order = vb_order(size);

	rcu_read_lock();
	preempt_disable();
	vbq = raw_cpu_ptr(&vmap_block_queue);
	list_for_each_entry(vb, &vbq->free, free_list) {
		unsigned long pages_off;

		spin_lock(&vb->lock);
		if (vb->free < (1UL << order)) {
			spin_unlock(&vb->lock);
			continue;
		}

		pages_off = VMAP_BBMAP_BITS - vb->free;
		vaddr = vmap_block_vaddr(vb->va->va_start, pages_off);
		vb->free -= 1UL << order;
		if (vb->free == 0) {
			spin_lock(&vbq->lock);
			list_del(&vb->free_list);
			spin_unlock(&vbq->lock);
		}
		spin_unlock(&vb->lock);
		break;
	}
	preempt_enable();
	rcu_read_unlock();

	if (!vaddr)
		vaddr = new_vmap_block(order, gfp_mask);
	return vaddr;
}

static void vb_free(const void *addr, unsigned long size)
{
	unsigned long offset, vb_idx;
	unsigned int order;
	struct vmap_block *vb;

	BUG_ON(offset_in_page(size));
	BUG_ON(size > PAGE_SIZE * VMAP_MAX_ALLOC);

	flush_cache_vunmap((unsigned long)addr, (unsigned long)addr + size);

	order = vb_order(size);
	offset = ((unsigned long)addr >> PAGE_SHIFT) & (VMAP_BBMAP_BITS - 1);

	vb_idx = addr_to_vb_idx((unsigned long)addr);
	rcu_read_lock();
	vb = (struct vmap_block *)radix_tree_lookup(&vmap_block_tree, vb_idx);
	rcu_read_unlock();
	BUG_ON(!vb);

	vunmap_page_range((unsigned long)addr, (unsigned long)addr + size);

	spin_lock(&vb->lock);
	vb->dirty_min = min_t(unsigned long, vb->dirty_min, offset);
	vb->dirty_max = max_t(unsigned long, vb->dirty_max, offset + (1UL << order));
	vb->dirty += 1UL << order;
	if (vb->dirty == VMAP_BBMAP_BITS) {
		BUG_ON(vb->free);
		spin_unlock(&vb->lock);
		free_vmap_block(vb);
	} else {
		spin_unlock(&vb->lock);
	}
}

extern "C" {

/*
 * Every block is walked through the block tree, not the per-CPU queues: a
 * block whose pages are all handed out has left its queue, yet pieces
 * released from it still have TLB entries.
 */
void vm_unmap_aliases(void)
{
	unsigned long start = ULONG_MAX, end = 0;
	struct radix_tree_iter iter;
	void __rcu **slot;
	bool flush = false;

	if (unlikely(!vmap_initialized))
		return;

	rcu_read_lock();
	radix_tree_for_each_slot(slot, &vmap_block_tree, &iter, 0) {
		struct vmap_block *vb = (struct vmap_block *)radix_tree_deref_slot(slot);

		if (!vb)
			continue;
		spin_lock(&vb->lock);
		if (vb->dirty) {
			unsigned long va_start = vb->va->va_start;
			unsigned long s = va_start + (vb->dirty_min << PAGE_SHIFT);
			unsigned long e = va_start + (vb->dirty_max << PAGE_SHIFT);

			start = min_t(unsigned long, s, start);
			end = max_t(unsigned long, e, end);
			flush = true;
		}
		spin_unlock(&vb->lock);
	}
	rcu_read_unlock();

	mutex_lock(&vmap_purge_lock);
	purge_fragmented_blocks_allcpus();
	if (!__purge_vmap_area_lazy(start, end) && flush)
		flush_tlb_kernel_range(start, end);
	mutex_unlock(&vmap_purge_lock);
}
EXPORT_SYMBOL_GPL(vm_unmap_aliases);

void vm_unmap_ram(const void *mem, unsigned int count)
{
	unsigned long size = (unsigned long)count << PAGE_SHIFT;
	unsigned long addr = (unsigned long)mem;
	struct vmap_area *va;

	BUG_ON(!addr);
	BUG_ON(addr < VMALLOC_START);
	BUG_ON(addr > VMALLOC_END);
	BUG_ON(!PAGE_ALIGNED(addr));

	if (likely(count <= VMAP_MAX_ALLOC)) {
		vb_free(mem, size);
		return;
	}

	va = find_vmap_area(addr);
	BUG_ON(!va);
	free_unmap_vmap_area(va);
}
EXPORT_SYMBOL(vm_unmap_ram);

void *vm_map_ram(struct page **pages, unsigned int count, int node, pgprot_t prot)
{
	unsigned long size = (unsigned long)count << PAGE_SHIFT;
	unsigned long addr;
	void *mem;

	if (!vmap_count_fits(count))
		return NULL;
	if (likely(count <= VMAP_MAX_ALLOC)) {
		mem = vb_alloc(size, GFP_KERNEL);
		if (IS_ERR_OR_NULL(mem))
			return NULL;
		addr = (unsigned long)mem;
	} else {
		struct vmap_area *va;

		va = alloc_vmap_area(size, PAGE_SIZE, VMALLOC_START, VMALLOC_END, node, GFP_KERNEL);
		if (IS_ERR(va))
			return NULL;
		addr = va->va_start;
		mem = (void *)addr;
	}

	if (vmap_page_range_noflush(addr, addr + size, prot, pages) < 0) {
		flush_cache_vmap(addr, addr + size);
		vm_unmap_ram(mem, count);
		return NULL;
	}
	flush_cache_vmap(addr, addr + size);
	return mem;
}
EXPORT_SYMBOL(vm_map_ram);

} /* extern "C" */
