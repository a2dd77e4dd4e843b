// SPDX-License-Identifier: GPL-2.0
/*
 * The boot allocator's wrappers over memblock, and the hand-over of boot
 * memory to the page allocator: every reserved frame is marked reserved and
 * every free frame of low memory is released into the buddy lists in the
 * largest naturally aligned blocks.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/string.h>

extern "C" {

unsigned long long max_possible_pfn;

static int reset_managed_pages_done __initdata;

static bool slab_up(void)
{
	return slab_is_available();
}

/* Finds, reserves and clears; NULL when nothing fits. */
static void *__init __alloc_memory_core_early(int nid, u64 size, u64 align, u64 goal, u64 limit)
{
	enum memblock_flags flags = MEMBLOCK_NONE;
	phys_addr_t addr;
	void *ptr;

	for (struct memblock_region *r = memblock.memory.regions;
	     r < memblock.memory.regions + memblock.memory.cnt; r++)
		if (memblock_is_mirror(r))
			flags = MEMBLOCK_MIRROR;

	if (limit > memblock.current_limit)
		limit = memblock.current_limit;
again:
	addr = memblock_find_in_range_node(size, align, goal, limit, nid, flags);
	if (!addr && (flags & MEMBLOCK_MIRROR)) {
		flags = (enum memblock_flags)(flags & ~MEMBLOCK_MIRROR);
		pr_warn("Could not allocate %pap bytes of mirrored memory\n", &size);
		goto again;
	}
	if (!addr)
		return NULL;
	if (memblock_reserve(addr, size))
		return NULL;

	ptr = phys_to_virt(addr);
	memset(ptr, 0, (size_t)size);
	return ptr;
}

static void *__init ___alloc_bootmem_nopanic(unsigned long size, unsigned long align,
					     unsigned long goal, unsigned long limit)
{
	void *ptr;

	if (WARN_ON_ONCE(slab_up()))
		return __kmalloc(size, GFP_NOWAIT | __GFP_ZERO);
again:
	ptr = __alloc_memory_core_early(NUMA_NO_NODE, size, align, goal, limit);
	if (ptr)
		return ptr;
	if (goal != 0) {
		goal = 0;
		goto again;
	}
	return NULL;
}

void *__init __alloc_bootmem_nopanic(unsigned long size, unsigned long align, unsigned long goal)
{
	return ___alloc_bootmem_nopanic(size, align, goal, 0xffffffffUL);
}

/* Prints the failure and stops the kernel. */
static void __init bootmem_alloc_failed(unsigned long size)
{
	pr_alert("bootmem alloc of %lu bytes failed!\n", size);
	panic("Out of memory");
}

static void *__init ___alloc_bootmem(unsigned long size, unsigned long align, unsigned long goal,
				     unsigned long limit)
{
	void *mem = ___alloc_bootmem_nopanic(size, align, goal, limit);

	if (!mem)
		bootmem_alloc_failed(size);
	return mem;
}

void *__init __alloc_bootmem(unsigned long size, unsigned long align, unsigned long goal)
{
	return ___alloc_bootmem(size, align, goal, 0xffffffffUL);
}

void *__init __alloc_bootmem_low(unsigned long size, unsigned long align, unsigned long goal)
{
	return ___alloc_bootmem(size, align, goal, 0xffffffffUL);
}

void *__init __alloc_bootmem_low_nopanic(unsigned long size, unsigned long align,
					 unsigned long goal)
{
	return ___alloc_bootmem_nopanic(size, align, goal, 0xffffffffUL);
}

/* Node first, then any node; with a goal, both again without it. */
static void *__init ___alloc_bootmem_node_nopanic(pg_data_t *pgdat, unsigned long size,
						  unsigned long align, unsigned long goal,
						  unsigned long limit)
{
	void *ptr;

again:
	ptr = __alloc_memory_core_early(pgdat->node_id, size, align, goal, limit);
	if (ptr)
		return ptr;
	ptr = __alloc_memory_core_early(NUMA_NO_NODE, size, align, goal, limit);
	if (ptr)
		return ptr;
	if (goal) {
		goal = 0;
		goto again;
	}
	return NULL;
}

void *__init __alloc_bootmem_node_nopanic(pg_data_t *pgdat, unsigned long size,
					  unsigned long align, unsigned long goal)
{
	if (WARN_ON_ONCE(slab_up()))
		return __kmalloc(size, GFP_NOWAIT | __GFP_ZERO);
	return ___alloc_bootmem_node_nopanic(pgdat, size, align, goal, 0);
}

/*
 * After slab is up the panicking node variants fall back to kmalloc,
 * which can fail: they still never return NULL.
 */
static void *__init kmalloc_or_panic(unsigned long size)
{
	void *ptr = __kmalloc(size, GFP_NOWAIT | __GFP_ZERO);

	if (!ptr)
		bootmem_alloc_failed(size);
	return ptr;
}

static void *__init ___alloc_bootmem_node(pg_data_t *pgdat, unsigned long size,
					  unsigned long align, unsigned long goal,
					  unsigned long limit)
{
	void *ptr = ___alloc_bootmem_node_nopanic(pgdat, size, align, goal, limit);

	if (!ptr)
		bootmem_alloc_failed(size);
	return ptr;
}

void *__init __alloc_bootmem_node(pg_data_t *pgdat, unsigned long size, unsigned long align,
				  unsigned long goal)
{
	if (WARN_ON_ONCE(slab_up()))
		return kmalloc_or_panic(size);
	return ___alloc_bootmem_node(pgdat, size, align, goal, 0);
}

void *__init __alloc_bootmem_node_high(pg_data_t *pgdat, unsigned long size,
				       unsigned long align, unsigned long goal)
{
	if (WARN_ON_ONCE(slab_up()))
		return kmalloc_or_panic(size);
	return ___alloc_bootmem_node(pgdat, size, align, goal, 0);
}

void *__init __alloc_bootmem_low_node(pg_data_t *pgdat, unsigned long size, unsigned long align,
				      unsigned long goal)
{
	if (WARN_ON_ONCE(slab_up()))
		return kmalloc_or_panic(size);
	return ___alloc_bootmem_node(pgdat, size, align, goal, 0xffffffffUL);
}

void __init free_bootmem(unsigned long addr, unsigned long size)
{
	memblock_free(addr, size);
}

void __init free_bootmem_node(pg_data_t *pgdat, unsigned long addr, unsigned long size)
{
	memblock_free(addr, size);
}

void __init free_bootmem_late(unsigned long addr, unsigned long size)
{
	unsigned long cursor = (addr + PAGE_SIZE - 1) >> PAGE_SHIFT;
	unsigned long end = (addr + size) >> PAGE_SHIFT;

	for (; cursor < end; cursor++) {
		__free_pages_bootmem(pfn_to_page(cursor), cursor, 0);
		totalram_pages++;
	}
}

/* Releases frames [start, end) in the largest aligned blocks. */
static void __init __free_pages_memory(unsigned long start, unsigned long end)
{
	while (start < end) {
		int order = start ? __builtin_ctzl(start) : MAX_ORDER - 1;

		if (order > MAX_ORDER - 1)
			order = MAX_ORDER - 1;
		while (start + (1UL << order) > end)
			order--;
		__free_pages_bootmem(pfn_to_page(start), start, (unsigned int)order);
		start += (1UL << order);
	}
}

static unsigned long __init __free_memory_core(phys_addr_t start, phys_addr_t end)
{
	unsigned long start_pfn = (unsigned long)((start + PAGE_SIZE - 1) >> PAGE_SHIFT);
	unsigned long end_pfn = min_t(unsigned long, (unsigned long)(end >> PAGE_SHIFT), max_low_pfn);

	if (start_pfn >= end_pfn)
		return 0;
	__free_pages_memory(start_pfn, end_pfn);
	return end_pfn - start_pfn;
}

static unsigned long __init free_low_memory_core_early(void)
{
	unsigned long count = 0;
	phys_addr_t start, end;
	u64 i;

	memblock_clear_hotplug(0, (phys_addr_t)-1);

	/*
	 * The walk gives each region's last byte; the frame holding it is
	 * reserved too, so the end passed on is one past it.
	 */
	for_each_reserved_mem_region(i, &start, &end)
		reserve_bootmem_region(start, end + 1);

	/* NOMAP memory is never mapped: the flags-none walk skips it. */
	for_each_free_mem_range(i, NUMA_NO_NODE, MEMBLOCK_NONE, &start, &end, NULL)
		count += __free_memory_core(start, end);
	return count;
}

void reset_node_managed_pages(pg_data_t *pgdat)
{
	for (struct zone *z = pgdat->node_zones; z < pgdat->node_zones + MAX_NR_ZONES; z++)
		z->managed_pages = 0;
}

void __init reset_all_zones_managed_pages(void)
{
	struct pglist_data *pgdat;

	if (reset_managed_pages_done)
		return;
	for_each_online_pgdat(pgdat)
		reset_node_managed_pages(pgdat);
	reset_managed_pages_done = 1;
}

unsigned long __init free_all_bootmem(void)
{
	unsigned long pages;

	reset_all_zones_managed_pages();
	pages = free_low_memory_core_early();
	totalram_pages += pages;
	return pages;
}

} /* extern "C" */
