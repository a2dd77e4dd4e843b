// SPDX-License-Identifier: GPL-2.0
/*
 * Run-time per-CPU chunks in the vmalloc space: their address space is a
 * group of congruent areas, and their pages are allocated and mapped for
 * every CPU's unit when an allocation or the balance work needs them.
 */
#include <norva/bitmap.h>
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/gfp.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/mm_types.h>
#include <norva/percpu.h>
#include <norva/slab.h>
#include <norva/vmalloc.h>

#include <asm/pgtable.h>
#include <asm/pgtable_kernel.h>

#include "percpu-internal.h"

/* One page pointer per (unit, page), kept from the first use. */
static struct page **pcpu_get_pages(void)
{
	static struct page **pages;
	size_t pages_size = pcpu_nr_units * pcpu_unit_pages * sizeof(pages[0]);

	if (!pages)
		pages = (struct page **)pcpu_mem_zalloc(pages_size, GFP_KERNEL);
	return pages;
}

static int pcpu_page_idx(unsigned int cpu, int page_idx)
{
	return pcpu_unit_map[cpu] * pcpu_unit_pages + page_idx;
}

static void pcpu_free_pages(struct page **pages, int page_start, int page_end)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		for (int i = page_start; i < page_end; i++) {
			struct page *page = pages[pcpu_page_idx(cpu, i)];

			if (page)
				__free_page(page);
		}
	}
}

static int pcpu_alloc_pages(struct page **pages, int page_start, int page_end, gfp_t gfp)
{
	unsigned int cpu, tcpu;
	int i;

	gfp |= __GFP_HIGHMEM;

	for_each_possible_cpu(cpu) {
		for (i = page_start; i < page_end; i++) {
			struct page **pagep = &pages[pcpu_page_idx(cpu, i)];

			*pagep = alloc_pages_node(NUMA_NO_NODE, gfp, 0);
			if (!*pagep)
				goto err;
		}
	}
	return 0;

err:
	while (--i >= page_start)
		__free_page(pages[pcpu_page_idx(cpu, i)]);

	for_each_possible_cpu(tcpu) {
		if (tcpu == cpu)
			break;
		for (i = page_start; i < page_end; i++)
			__free_page(pages[pcpu_page_idx(tcpu, i)]);
	}
	return -ENOMEM;
}

/* The span from the lowest to the highest unit of the pages [page_start, page_end). */
static void pcpu_post_unmap_tlb_flush(struct pcpu_chunk *chunk, int page_start, int page_end)
{
	flush_tlb_kernel_range(pcpu_chunk_addr(chunk, pcpu_low_unit_cpu, page_start),
			       pcpu_chunk_addr(chunk, pcpu_high_unit_cpu, page_end));
}

static void pcpu_unmap_pages(struct pcpu_chunk *chunk, struct page **pages, int page_start,
			     int page_end)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		for (int i = page_start; i < page_end; i++)
			pages[pcpu_page_idx(cpu, i)] =
				vmalloc_to_page((void *)pcpu_chunk_addr(chunk, cpu, i));
		unmap_kernel_range_noflush(pcpu_chunk_addr(chunk, cpu, page_start),
					   (unsigned long)(page_end - page_start) << PAGE_SHIFT);
	}
}

static int pcpu_map_pages(struct pcpu_chunk *chunk, struct page **pages, int page_start,
			  int page_end)
{
	unsigned int cpu, tcpu;
	int err;

	for_each_possible_cpu(cpu) {
		err = map_kernel_range_noflush(pcpu_chunk_addr(chunk, cpu, page_start),
					       (unsigned long)(page_end - page_start) << PAGE_SHIFT,
					       PAGE_KERNEL, &pages[pcpu_page_idx(cpu, page_start)]);
		if (err < 0)
			goto err;

		for (int i = page_start; i < page_end; i++)
			pcpu_set_page_chunk(pages[pcpu_page_idx(cpu, i)], chunk);
	}
	return 0;

err:
	/* The failing CPU's range may be mapped in part: it is unmapped too. */
	for_each_possible_cpu(tcpu) {
		unmap_kernel_range_noflush(pcpu_chunk_addr(chunk, tcpu, page_start),
					   (unsigned long)(page_end - page_start) << PAGE_SHIFT);
		if (tcpu == cpu)
			break;
	}
	pcpu_post_unmap_tlb_flush(chunk, page_start, page_end);
	return err;
}

extern "C" {

int pcpu_populate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end, gfp_t gfp)
{
	struct page **pages = pcpu_get_pages();

	if (!pages)
		return -ENOMEM;
	if (pcpu_alloc_pages(pages, page_start, page_end, gfp))
		return -ENOMEM;
	if (pcpu_map_pages(chunk, pages, page_start, page_end)) {
		pcpu_free_pages(pages, page_start, page_end);
		return -ENOMEM;
	}
	flush_cache_vmap(pcpu_chunk_addr(chunk, pcpu_low_unit_cpu, page_start),
			 pcpu_chunk_addr(chunk, pcpu_high_unit_cpu, page_end));
	return 0;
}

void pcpu_depopulate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end)
{
	struct page **pages = pcpu_get_pages();

	/* Allocated when the chunk was populated; it cannot be missing now. */
	BUG_ON(!pages);
	WARN_ON(chunk->immutable);

	if (cache_is_vipt_aliasing())
		flush_cache_vunmap(pcpu_chunk_addr(chunk, pcpu_low_unit_cpu, page_start),
				   pcpu_chunk_addr(chunk, pcpu_high_unit_cpu, page_end));
	pcpu_unmap_pages(chunk, pages, page_start, page_end);
	/* No TLB flush: the lazy purge of the vmalloc space flushes these ranges. */
	pcpu_free_pages(pages, page_start, page_end);
}

struct pcpu_chunk *pcpu_create_chunk(gfp_t gfp)
{
	struct pcpu_chunk *chunk;
	struct vm_struct **vms;

	chunk = pcpu_alloc_chunk(gfp);
	if (!chunk)
		return NULL;

	vms = pcpu_get_vm_areas(pcpu_group_offsets, pcpu_group_sizes, pcpu_nr_groups,
				pcpu_atom_size);
	if (!vms) {
		pcpu_free_chunk(chunk);
		return NULL;
	}

	chunk->data = vms;
	chunk->base_addr = (char *)vms[0]->addr - pcpu_group_offsets[0];
	return chunk;
}

void pcpu_destroy_chunk(struct pcpu_chunk *chunk)
{
	if (!chunk)
		return;
	if (chunk->data)
		pcpu_free_vm_areas((struct vm_struct **)chunk->data, pcpu_nr_groups);
	pcpu_free_chunk(chunk);
}

struct page *pcpu_addr_to_page(void *addr)
{
	return vmalloc_to_page(addr);
}

void pcpu_set_page_chunk(struct page *page, struct pcpu_chunk *pcpu)
{
	page->index = (unsigned long)pcpu;
}

struct pcpu_chunk *pcpu_get_page_chunk(struct page *page)
{
	return (struct pcpu_chunk *)page->index;
}

phys_addr_t per_cpu_ptr_to_phys(void *addr)
{
	/* The per-CPU address of the first chunk's base is __per_cpu_start. */
	char *base = __per_cpu_start;
	unsigned long first_low, first_high;
	bool in_first_chunk = false;
	unsigned int cpu;

	first_low = (unsigned long)pcpu_base_addr + pcpu_unit_offsets[pcpu_low_unit_cpu];
	first_high = (unsigned long)pcpu_base_addr + pcpu_unit_offsets[pcpu_high_unit_cpu] +
		     ((unsigned long)pcpu_unit_pages << PAGE_SHIFT);
	if ((unsigned long)addr >= first_low && (unsigned long)addr < first_high) {
		for_each_possible_cpu(cpu) {
			char *start = per_cpu_ptr(base, cpu);

			if ((char *)addr >= start && (char *)addr < start + pcpu_unit_size) {
				in_first_chunk = true;
				break;
			}
		}
	}

	if (in_first_chunk && !is_vmalloc_addr(addr))
		return __pa(addr);
	return page_to_phys(vmalloc_to_page(addr)) + offset_in_page(addr);
}

} /* extern "C" */
