// SPDX-License-Identifier: GPL-2.0
/*
 * The per-CPU allocator. Every chunk has one unit per possible CPU, laid out
 * alike, so one allocation map (a bit per 4 bytes) serves every copy. Each
 * page-sized block of the map keeps hints (largest free run, free runs at
 * its edges, first free bit), and the chunk keeps a hint of its largest run,
 * so most searches skip blocks and chunks without scanning bits. Chunks sit
 * in slots by free space; run-time chunks are populated page by page as
 * allocations touch them (percpu-vm.cpp), and a worker keeps a few empty
 * populated pages for atomic requests and returns surplus free chunks.
 *
 * The first chunk is laid out at start-up (percpu-setup.cpp) inside the
 * linear map: the static per-CPU section copied for every CPU, the reserved
 * part for modules and the first dynamic part.
 */
#define pr_fmt(fmt) "percpu: " fmt

#include <norva/bitmap.h>
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/limits.h>
#include <norva/log2.h>
#include <norva/memblock.h>
#include <norva/mutex.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/vmalloc.h>
#include <norva/workqueue.h>
#include <norva/mm.h>

#include <asm/memblock.h>
#include <asm/memory.h>
#include <asm/page.h>
#include <asm/pgtable.h>

#include "percpu-internal.h"

#define PCPU_SLOT_BASE_SHIFT 5 /* 1-31 bytes share the same slot */
#define PCPU_EMPTY_POP_PAGES_LOW 2
#define PCPU_EMPTY_POP_PAGES_HIGH 4

extern "C" {

unsigned long __per_cpu_offset[NR_CPUS];
EXPORT_SYMBOL(__per_cpu_offset);

int pcpu_unit_pages __ro_after_init;
int pcpu_unit_size __ro_after_init;
int pcpu_nr_units __ro_after_init;
int pcpu_atom_size __ro_after_init;
int pcpu_nr_slots __ro_after_init;
size_t pcpu_chunk_struct_size __ro_after_init;
int pcpu_low_unit_cpu __ro_after_init;
int pcpu_high_unit_cpu __ro_after_init;

void *pcpu_base_addr __ro_after_init;
EXPORT_SYMBOL_GPL(pcpu_base_addr);

const int *pcpu_unit_map __ro_after_init;
const unsigned long *pcpu_unit_offsets __ro_after_init;
int pcpu_nr_groups __ro_after_init;
const unsigned long *pcpu_group_offsets __ro_after_init;
const size_t *pcpu_group_sizes __ro_after_init;

struct pcpu_chunk *pcpu_first_chunk __ro_after_init;
struct pcpu_chunk *pcpu_reserved_chunk __ro_after_init;

DEFINE_SPINLOCK(pcpu_lock);
static DEFINE_MUTEX(pcpu_alloc_mutex);

struct list_head *pcpu_slot __ro_after_init;
int pcpu_nr_empty_pop_pages;
unsigned long pcpu_nr_populated;

bool pcpu_async_enabled;
bool pcpu_atomic_alloc_failed;

} /* extern "C" */

static void pcpu_balance_workfn(struct work_struct *work);
static struct work_struct pcpu_balance_work = {
	ATOMIC_INIT(0), LIST_HEAD_INIT(pcpu_balance_work.entry), pcpu_balance_workfn
};

/* ---- Addresses ---- */

static void __percpu *__addr_to_pcpu_ptr(void *addr)
{
	return (void __percpu *)((unsigned long)addr - (unsigned long)pcpu_base_addr +
				 (unsigned long)__per_cpu_start);
}

static void *__pcpu_ptr_to_addr(void __percpu *ptr)
{
	return (void *)((unsigned long)ptr + (unsigned long)pcpu_base_addr -
			(unsigned long)__per_cpu_start);
}

static unsigned long pcpu_unit_page_offset(unsigned int cpu, int page_idx)
{
	return pcpu_unit_offsets[cpu] + ((unsigned long)page_idx << PAGE_SHIFT);
}

extern "C" unsigned long pcpu_chunk_addr(struct pcpu_chunk *chunk, unsigned int cpu, int page_idx)
{
	return (unsigned long)chunk->base_addr + pcpu_unit_page_offset(cpu, page_idx);
}

static bool pcpu_addr_in_chunk(const struct pcpu_chunk *chunk, void *addr)
{
	if (!chunk)
		return false;
	unsigned long start = (unsigned long)chunk->base_addr + chunk->start_offset;
	unsigned long end = (unsigned long)chunk->base_addr + chunk->nr_pages * PAGE_SIZE -
			    chunk->end_offset;
	return (unsigned long)addr >= start && (unsigned long)addr < end;
}

/* ---- Small helpers ---- */

static unsigned long *pcpu_index_alloc_map(struct pcpu_chunk *chunk, int index)
{
	return chunk->alloc_map + (index * PCPU_BITMAP_BLOCK_BITS / BITS_PER_LONG);
}

static int pcpu_off_to_block_index(int off)
{
	return off / PCPU_BITMAP_BLOCK_BITS;
}

static int pcpu_off_to_block_off(int off)
{
	return off & (PCPU_BITMAP_BLOCK_BITS - 1);
}

static int pcpu_block_off_to_off(int index, int off)
{
	return index * PCPU_BITMAP_BLOCK_BITS + off;
}

static int pcpu_chunk_nr_blocks(const struct pcpu_chunk *chunk)
{
	return chunk->nr_pages * PAGE_SIZE / PCPU_BITMAP_BLOCK_SIZE;
}

static bool pcpu_region_overlap(int a, int b, int x, int y)
{
	return a < y && x < b;
}

/* The next run of clear (unpop) or set (pop) bits at or after *rs, below end. */
static void pcpu_next_unpop(unsigned long *bitmap, int *rs, int *re, int end)
{
	*rs = find_next_zero_bit(bitmap, end, *rs);
	*re = find_next_bit(bitmap, end, *rs + 1);
}

static void pcpu_next_pop(unsigned long *bitmap, int *rs, int *re, int end)
{
	*rs = find_next_bit(bitmap, end, *rs);
	*re = find_next_zero_bit(bitmap, end, *rs + 1);
}

#define pcpu_for_each_unpop_region(bitmap, rs, re, start, end)                        \
	for ((rs) = (start), pcpu_next_unpop((bitmap), &(rs), &(re), (end)); (rs) < (re); \
	     (rs) = (re) + 1, pcpu_next_unpop((bitmap), &(rs), &(re), (end)))

#define pcpu_for_each_pop_region(bitmap, rs, re, start, end)                        \
	for ((rs) = (start), pcpu_next_pop((bitmap), &(rs), &(re), (end)); (rs) < (re); \
	     (rs) = (re) + 1, pcpu_next_pop((bitmap), &(rs), &(re), (end)))

static int pcpu_bits_weight(const unsigned long *map, int start, int end)
{
	int n = 0;

	for (int i = start; i < end; i++)
		n += test_bit(i, map) ? 1 : 0;
	return n;
}

/* ---- Slots ---- */

int __pcpu_size_to_slot(int size)
{
	int highbit = fls(size);

	return max(highbit - PCPU_SLOT_BASE_SHIFT + 2, 1);
}

extern "C" int pcpu_size_to_slot(int size)
{
	if (size == pcpu_unit_size)
		return pcpu_nr_slots - 1;
	return __pcpu_size_to_slot(size);
}

extern "C" int pcpu_chunk_slot(const struct pcpu_chunk *chunk)
{
	if (chunk->free_bytes < PCPU_MIN_ALLOC_SIZE || chunk->contig_bits == 0)
		return 0;
	return pcpu_size_to_slot(chunk->free_bytes);
}

extern "C" void pcpu_chunk_relocate(struct pcpu_chunk *chunk, int oslot)
{
	int nslot = pcpu_chunk_slot(chunk);

	if (chunk == pcpu_reserved_chunk || oslot == nslot)
		return;
	if (oslot < nslot)
		list_move(&chunk->list, &pcpu_slot[nslot]);
	else
		list_move_tail(&chunk->list, &pcpu_slot[nslot]);
}

/* ---- Hints ---- */

/* Populated pages wholly inside the bit region [bit_off, bit_off + bits). */
static int pcpu_cnt_pop_pages(struct pcpu_chunk *chunk, int bit_off, int bits)
{
	int page_start = PCPU_PFN_UP(bit_off * PCPU_MIN_ALLOC_SIZE);
	int page_end = PCPU_PFN_DOWN((bit_off + bits) * PCPU_MIN_ALLOC_SIZE);

	if (page_start >= page_end)
		return 0;
	return pcpu_bits_weight(chunk->populated, page_start, page_end);
}

/* A free run of the chunk competes for its hint: longer, or as long and better aligned. */
static void pcpu_chunk_update(struct pcpu_chunk *chunk, int bit_off, int bits)
{
	if (bits > chunk->contig_bits) {
		chunk->contig_bits_start = bit_off;
		chunk->contig_bits = bits;
	} else if (bits == chunk->contig_bits && chunk->contig_bits_start &&
		   (!bit_off || __ffs(bit_off) > __ffs(chunk->contig_bits_start))) {
		chunk->contig_bits_start = bit_off;
	}
}

/*
 * The next free region of the chunk as the block hints show it: a run
 * carried across block edges, or a hint that lies inside one block.
 */
static void pcpu_next_md_free_region(struct pcpu_chunk *chunk, int *bit_off, int *bits)
{
	int i = pcpu_off_to_block_index(*bit_off);
	int block_off = pcpu_off_to_block_off(*bit_off);
	struct pcpu_block_md *block;

	*bits = 0;
	for (block = chunk->md_blocks + i; i < pcpu_chunk_nr_blocks(chunk); block++, i++) {
		if (*bits) {
			*bits += block->left_free;
			if (block->left_free == PCPU_BITMAP_BLOCK_BITS)
				continue;
			return;
		}

		*bits = block->contig_hint;
		if (*bits && block->contig_hint_start >= block_off &&
		    *bits + block->contig_hint_start < PCPU_BITMAP_BLOCK_BITS) {
			*bit_off = pcpu_block_off_to_off(i, block->contig_hint_start);
			return;
		}
		block_off = 0;

		*bits = block->right_free;
		*bit_off = (i + 1) * PCPU_BITMAP_BLOCK_BITS - block->right_free;
	}
}

#define pcpu_for_each_md_free_region(chunk, bit_off, bits)                   \
	for (pcpu_next_md_free_region((chunk), &(bit_off), &(bits));         \
	     (bit_off) < pcpu_chunk_map_bits((chunk));                         \
	     (bit_off) += (bits) + 1, pcpu_next_md_free_region((chunk), &(bit_off), &(bits)))

/* Recomputes the chunk's hint and its count of empty populated pages. */
static void pcpu_chunk_refresh_hint(struct pcpu_chunk *chunk)
{
	int bit_off, bits, nr_empty_pop_pages = 0;

	chunk->contig_bits = 0;
	bit_off = chunk->first_bit;
	bits = 0;
	pcpu_for_each_md_free_region(chunk, bit_off, bits) {
		pcpu_chunk_update(chunk, bit_off, bits);
		nr_empty_pop_pages += pcpu_cnt_pop_pages(chunk, bit_off, bits);
	}

	if (chunk != pcpu_reserved_chunk)
		pcpu_nr_empty_pop_pages += nr_empty_pop_pages - chunk->nr_empty_pop_pages;
	chunk->nr_empty_pop_pages = nr_empty_pop_pages;
}

/* A free run [start, end) of a block competes for the block's hints. */
static void pcpu_block_update(struct pcpu_block_md *block, int start, int end)
{
	int contig = end - start;

	block->first_free = min(block->first_free, start);
	if (start == 0)
		block->left_free = contig;
	if (end == PCPU_BITMAP_BLOCK_BITS)
		block->right_free = contig;

	if (contig > block->contig_hint) {
		block->contig_hint_start = start;
		block->contig_hint = contig;
	} else if (block->contig_hint_start && contig == block->contig_hint &&
		   (!start || __ffs(start) > __ffs(block->contig_hint_start))) {
		block->contig_hint_start = start;
	}
}

/* Rescans a block's free runs from its first free bit. */
static void pcpu_block_refresh_hint(struct pcpu_chunk *chunk, int index)
{
	struct pcpu_block_md *block = chunk->md_blocks + index;
	unsigned long *alloc_map = pcpu_index_alloc_map(chunk, index);
	int rs, re;

	block->contig_hint = 0;
	block->left_free = block->right_free = 0;
	pcpu_for_each_unpop_region(alloc_map, rs, re, block->first_free, PCPU_BITMAP_BLOCK_BITS)
		pcpu_block_update(block, rs, re);
}

static void pcpu_block_update_hint_alloc(struct pcpu_chunk *chunk, int bit_off, int bits)
{
	struct pcpu_block_md *s_block, *e_block, *block;
	int s_index = pcpu_off_to_block_index(bit_off);
	int e_index = pcpu_off_to_block_index(bit_off + bits - 1);
	int s_off = pcpu_off_to_block_off(bit_off);
	int e_off = pcpu_off_to_block_off(bit_off + bits - 1) + 1;
	int nr_empty_pages = 0;

	s_block = chunk->md_blocks + s_index;
	e_block = chunk->md_blocks + e_index;

	/* A block is one page: wholly free populated ones the area takes stop being empty. */
	static_assert(PCPU_BITMAP_BLOCK_SIZE == PAGE_SIZE);
	for (int i = s_index; i <= e_index; i++)
		if (chunk->md_blocks[i].contig_hint == PCPU_BITMAP_BLOCK_BITS &&
		    test_bit(i, chunk->populated))
			nr_empty_pages++;

	if (s_off == s_block->first_free)
		s_block->first_free = find_next_zero_bit(pcpu_index_alloc_map(chunk, s_index),
							 PCPU_BITMAP_BLOCK_BITS, s_off + bits);

	if (s_off >= s_block->contig_hint_start &&
	    s_off < s_block->contig_hint_start + s_block->contig_hint) {
		pcpu_block_refresh_hint(chunk, s_index);
	} else {
		s_block->left_free = min(s_block->left_free, s_off);
		if (s_index == e_index)
			s_block->right_free = min(s_block->right_free, PCPU_BITMAP_BLOCK_BITS - e_off);
		else
			s_block->right_free = 0;
	}

	if (s_index != e_index) {
		e_block->first_free = find_next_zero_bit(pcpu_index_alloc_map(chunk, e_index),
							 PCPU_BITMAP_BLOCK_BITS, e_off);
		if (e_off == PCPU_BITMAP_BLOCK_BITS) {
			e_block++;
		} else if (e_off > e_block->contig_hint_start) {
			pcpu_block_refresh_hint(chunk, e_index);
		} else {
			e_block->left_free = 0;
			e_block->right_free = min(e_block->right_free, PCPU_BITMAP_BLOCK_BITS - e_off);
		}

		for (block = s_block + 1; block < e_block; block++) {
			block->contig_hint = 0;
			block->left_free = 0;
			block->right_free = 0;
		}
	}

	if (nr_empty_pages) {
		chunk->nr_empty_pop_pages -= nr_empty_pages;
		if (chunk != pcpu_reserved_chunk)
			pcpu_nr_empty_pop_pages -= nr_empty_pages;
	}

	if (pcpu_region_overlap(chunk->contig_bits_start,
				chunk->contig_bits_start + chunk->contig_bits, bit_off, bit_off + bits))
		pcpu_chunk_refresh_hint(chunk);
}

static void pcpu_block_update_hint_free(struct pcpu_chunk *chunk, int bit_off, int bits)
{
	struct pcpu_block_md *s_block, *e_block, *block;
	int s_index = pcpu_off_to_block_index(bit_off);
	int e_index = pcpu_off_to_block_index(bit_off + bits - 1);
	int s_off = pcpu_off_to_block_off(bit_off);
	int e_off = pcpu_off_to_block_off(bit_off + bits - 1) + 1;
	int start, end;

	s_block = chunk->md_blocks + s_index;
	e_block = chunk->md_blocks + e_index;

	/* Widen the freed run to the free bits around it. */
	start = s_off;
	if (s_off == s_block->contig_hint + s_block->contig_hint_start) {
		start = s_block->contig_hint_start;
	} else {
		int l_bit = find_last_bit(pcpu_index_alloc_map(chunk, s_index), start);
		start = (start == l_bit) ? 0 : l_bit + 1;
	}

	end = e_off;
	if (e_off == e_block->contig_hint_start)
		end = e_block->contig_hint_start + e_block->contig_hint;
	else
		end = find_next_bit(pcpu_index_alloc_map(chunk, e_index), PCPU_BITMAP_BLOCK_BITS, end);

	e_off = (s_index == e_index) ? end : PCPU_BITMAP_BLOCK_BITS;
	pcpu_block_update(s_block, start, e_off);

	if (s_index != e_index) {
		pcpu_block_update(e_block, 0, end);
		for (block = s_block + 1; block < e_block; block++) {
			block->first_free = 0;
			block->contig_hint_start = 0;
			block->contig_hint = PCPU_BITMAP_BLOCK_BITS;
			block->left_free = PCPU_BITMAP_BLOCK_BITS;
			block->right_free = PCPU_BITMAP_BLOCK_BITS;
		}
	}

	/*
	 * A whole page became free, or blocks were crossed: the empty-page count
	 * changes. A run that reaches a block edge may continue in the
	 * neighbouring block, which the block's own hint cannot show: the chunk
	 * hint is recomputed then too, or it could stay short of the real run
	 * and turn requests away from a chunk that has room for them.
	 */
	if (ALIGN_DOWN(end, PCPU_BITMAP_BLOCK_BITS) > ALIGN(start, PCPU_BITMAP_BLOCK_BITS) ||
	    s_index != e_index || (start == 0 && s_index > 0) ||
	    (end == PCPU_BITMAP_BLOCK_BITS && e_index < pcpu_chunk_nr_blocks(chunk) - 1))
		pcpu_chunk_refresh_hint(chunk);
	else
		pcpu_chunk_update(chunk, pcpu_block_off_to_off(s_index, s_block->contig_hint_start),
				  s_block->contig_hint);
}

/* ---- Finding and allocating areas ---- */

/* Whether all pages of the bit region are populated; else where to search next. */
static bool pcpu_is_populated(struct pcpu_chunk *chunk, int bit_off, int bits, int *next_off)
{
	int page_start = PCPU_PFN_DOWN(bit_off * PCPU_MIN_ALLOC_SIZE);
	int page_end = PCPU_PFN_UP((bit_off + bits) * PCPU_MIN_ALLOC_SIZE);
	int rs = page_start, re;

	pcpu_next_unpop(chunk->populated, &rs, &re, page_end);
	if (rs >= page_end)
		return true;
	*next_off = re * PAGE_SIZE / PCPU_MIN_ALLOC_SIZE;
	return false;
}

/* The next candidate region for alloc_bits aligned to align, from the block hints. */
static void pcpu_next_fit_region(struct pcpu_chunk *chunk, int alloc_bits, int align,
				 int *bit_off, int *bits)
{
	int i = pcpu_off_to_block_index(*bit_off);
	int block_off = pcpu_off_to_block_off(*bit_off);
	struct pcpu_block_md *block;

	*bits = 0;
	for (block = chunk->md_blocks + i; i < pcpu_chunk_nr_blocks(chunk); block++, i++) {
		if (*bits) {
			*bits += block->left_free;
			if (*bits >= alloc_bits)
				return;
			if (block->left_free == PCPU_BITMAP_BLOCK_BITS)
				continue;
		}

		*bits = ALIGN(block->contig_hint_start, align) - block->contig_hint_start;
		if (block->contig_hint && block->contig_hint_start >= block_off &&
		    block->contig_hint >= *bits + alloc_bits) {
			*bits += alloc_bits + block->contig_hint_start - block->first_free;
			*bit_off = pcpu_block_off_to_off(i, block->first_free);
			return;
		}
		block_off = 0;

		*bit_off = ALIGN(PCPU_BITMAP_BLOCK_BITS - block->right_free, align);
		*bits = PCPU_BITMAP_BLOCK_BITS - *bit_off;
		*bit_off = pcpu_block_off_to_off(i, *bit_off);
		if (*bits >= alloc_bits)
			return;
	}

	*bit_off = pcpu_chunk_map_bits(chunk);
}

extern "C" int pcpu_find_block_fit(struct pcpu_chunk *chunk, int alloc_bits, size_t align,
				   bool pop_only)
{
	int bit_off, bits, next_off;

	/* The chunk hint rules the chunk out without a scan. */
	bit_off = ALIGN(chunk->contig_bits_start, align) - chunk->contig_bits_start;
	if (bit_off + alloc_bits > chunk->contig_bits)
		return -1;

	bit_off = chunk->first_bit;
	bits = 0;
	for (pcpu_next_fit_region(chunk, alloc_bits, align, &bit_off, &bits);
	     bit_off < pcpu_chunk_map_bits(chunk);
	     bit_off += bits, pcpu_next_fit_region(chunk, alloc_bits, align, &bit_off, &bits)) {
		if (!pop_only || pcpu_is_populated(chunk, bit_off, bits, &next_off))
			break;
		bit_off = next_off;
		bits = 0;
	}

	if (bit_off >= pcpu_chunk_map_bits(chunk))
		return -1;
	return bit_off;
}

extern "C" int pcpu_alloc_area(struct pcpu_chunk *chunk, int alloc_bits, size_t align, int start)
{
	size_t align_mask = align ? align - 1 : 0;
	int map_bits = pcpu_chunk_map_bits(chunk);
	int bit_off, end, oslot;

	oslot = pcpu_chunk_slot(chunk);

	/* The fit lies within one block's reach of the candidate. */
	end = min(start + alloc_bits + PCPU_BITMAP_BLOCK_BITS, map_bits);
	bit_off = bitmap_find_next_zero_area(chunk->alloc_map, end, start, alloc_bits, align_mask);
	if (bit_off >= end || bit_off + alloc_bits > end)
		return -1;

	__bitmap_set(chunk->alloc_map, bit_off, alloc_bits);
	__set_bit(bit_off, chunk->bound_map);
	__bitmap_clear(chunk->bound_map, bit_off + 1, alloc_bits - 1);
	__set_bit(bit_off + alloc_bits, chunk->bound_map);

	chunk->free_bytes -= alloc_bits * PCPU_MIN_ALLOC_SIZE;
	if (bit_off == chunk->first_bit)
		chunk->first_bit = find_next_zero_bit(chunk->alloc_map, map_bits, bit_off + alloc_bits);

	pcpu_block_update_hint_alloc(chunk, bit_off, alloc_bits);
	pcpu_chunk_relocate(chunk, oslot);

	return bit_off * PCPU_MIN_ALLOC_SIZE;
}

extern "C" void pcpu_free_area(struct pcpu_chunk *chunk, int off)
{
	int bit_off, bits, end, oslot;

	oslot = pcpu_chunk_slot(chunk);

	bit_off = off / PCPU_MIN_ALLOC_SIZE;
	end = find_next_bit(chunk->bound_map, pcpu_chunk_map_bits(chunk) + 1, bit_off + 1);
	bits = end - bit_off;
	__bitmap_clear(chunk->alloc_map, bit_off, bits);

	chunk->free_bytes += bits * PCPU_MIN_ALLOC_SIZE;
	chunk->first_bit = min(chunk->first_bit, bit_off);

	pcpu_block_update_hint_free(chunk, bit_off, bits);
	pcpu_chunk_relocate(chunk, oslot);
}

static void pcpu_init_md_blocks(struct pcpu_chunk *chunk)
{
	for (int i = 0; i < pcpu_chunk_nr_blocks(chunk); i++) {
		struct pcpu_block_md *md_block = chunk->md_blocks + i;

		md_block->contig_hint = PCPU_BITMAP_BLOCK_BITS;
		md_block->contig_hint_start = 0;
		md_block->left_free = PCPU_BITMAP_BLOCK_BITS;
		md_block->right_free = PCPU_BITMAP_BLOCK_BITS;
		md_block->first_free = 0;
	}
}

/* ---- Chunk records ---- */

extern "C" void *pcpu_mem_zalloc(size_t size, gfp_t gfp)
{
	static bool warned;

	if (!slab_is_available()) {
		if (!warned) {
			warned = true;
			WARN_ON(1);
		}
		return NULL;
	}
	if (size <= PAGE_SIZE)
		return kzalloc(size, gfp);
	return __vmalloc(size, gfp | __GFP_ZERO, PAGE_KERNEL);
}

extern "C" void pcpu_mem_free(void *ptr)
{
	if (is_vmalloc_addr(ptr))
		vfree(ptr);
	else
		kfree(ptr);
}

/* An empty, unpopulated chunk record with its maps (no address space yet). */
extern "C" struct pcpu_chunk *pcpu_alloc_chunk(gfp_t gfp)
{
	struct pcpu_chunk *chunk;
	int region_bits;

	chunk = (struct pcpu_chunk *)pcpu_mem_zalloc(pcpu_chunk_struct_size, gfp);
	if (!chunk)
		return NULL;

	INIT_LIST_HEAD(&chunk->list);
	chunk->nr_pages = pcpu_unit_pages;
	region_bits = pcpu_chunk_map_bits(chunk);

	chunk->alloc_map = (unsigned long *)pcpu_mem_zalloc(
		BITS_TO_LONGS(region_bits) * sizeof(chunk->alloc_map[0]), gfp);
	if (!chunk->alloc_map)
		goto alloc_map_fail;
	chunk->bound_map = (unsigned long *)pcpu_mem_zalloc(
		BITS_TO_LONGS(region_bits + 1) * sizeof(chunk->bound_map[0]), gfp);
	if (!chunk->bound_map)
		goto bound_map_fail;
	chunk->md_blocks = (struct pcpu_block_md *)pcpu_mem_zalloc(
		pcpu_chunk_nr_blocks(chunk) * sizeof(chunk->md_blocks[0]), gfp);
	if (!chunk->md_blocks)
		goto md_blocks_fail;

	pcpu_init_md_blocks(chunk);
	chunk->contig_bits = region_bits;
	chunk->free_bytes = chunk->nr_pages * PAGE_SIZE;
	return chunk;

md_blocks_fail:
	pcpu_mem_free(chunk->bound_map);
bound_map_fail:
	pcpu_mem_free(chunk->alloc_map);
alloc_map_fail:
	pcpu_mem_free(chunk);
	return NULL;
}

extern "C" void pcpu_free_chunk(struct pcpu_chunk *chunk)
{
	if (!chunk)
		return;
	pcpu_mem_free(chunk->md_blocks);
	pcpu_mem_free(chunk->bound_map);
	pcpu_mem_free(chunk->alloc_map);
	pcpu_mem_free(chunk);
}

extern "C" void pcpu_chunk_populated(struct pcpu_chunk *chunk, int page_start, int page_end,
				     bool for_alloc)
{
	int nr = page_end - page_start;

	__bitmap_set(chunk->populated, page_start, nr);
	chunk->nr_populated += nr;
	pcpu_nr_populated += nr;

	if (!for_alloc) {
		chunk->nr_empty_pop_pages += nr;
		pcpu_nr_empty_pop_pages += nr;
	}
}

extern "C" void pcpu_chunk_depopulated(struct pcpu_chunk *chunk, int page_start, int page_end)
{
	int nr = page_end - page_start;

	__bitmap_clear(chunk->populated, page_start, nr);
	chunk->nr_populated -= nr;
	chunk->nr_empty_pop_pages -= nr;
	pcpu_nr_empty_pop_pages -= nr;
	pcpu_nr_populated -= nr;
}

/* ---- Allocation and freeing ---- */

static void pcpu_schedule_balance_work(void)
{
	if (pcpu_async_enabled)
		schedule_work(&pcpu_balance_work);
}

static struct pcpu_chunk *pcpu_chunk_addr_search(void *addr)
{
	if (pcpu_addr_in_chunk(pcpu_first_chunk, addr))
		return pcpu_first_chunk;
	if (pcpu_addr_in_chunk(pcpu_reserved_chunk, addr))
		return pcpu_reserved_chunk;

	/* Every CPU's copy lies in the same chunk: look at the lowest unit's page. */
	addr = (void *)((unsigned long)addr + pcpu_unit_offsets[pcpu_low_unit_cpu]);
	return pcpu_get_page_chunk(pcpu_addr_to_page(addr));
}

/* Takes pcpu_alloc_mutex only for sleeping allocations: a condition the analysis cannot follow. */
static void __percpu *pcpu_alloc(size_t size, size_t align, bool reserved, gfp_t gfp)
	__no_thread_safety_analysis
{
	static int warn_limit = 10;
	gfp_t pcpu_gfp = gfp & (GFP_KERNEL | __GFP_NORETRY | __GFP_NOWARN);
	bool is_atomic = (gfp & GFP_KERNEL) != GFP_KERNEL;
	bool do_warn = !(gfp & __GFP_NOWARN);
	struct pcpu_chunk *chunk;
	const char *err = "";
	int slot, off, cpu, ret;
	int bits, bit_align;
	unsigned long flags;

	if (align < PCPU_MIN_ALLOC_SIZE)
		align = PCPU_MIN_ALLOC_SIZE;
	size = ALIGN(size, PCPU_MIN_ALLOC_SIZE);
	bits = size >> PCPU_MIN_ALLOC_SHIFT;
	bit_align = align >> PCPU_MIN_ALLOC_SHIFT;

	if (unlikely(!size || size > PCPU_MIN_UNIT_SIZE || align > PAGE_SIZE ||
		     !is_power_of_2(align))) {
		WARN(do_warn, "illegal size (%zu) or align (%zu) for percpu allocation\n", size,
		     align);
		return NULL;
	}

	/* Sleeping work (chunk creation, population) is serialised by the mutex. */
	if (!is_atomic)
		mutex_lock(&pcpu_alloc_mutex);

	spin_lock_irqsave(&pcpu_lock, flags);

	if (reserved && pcpu_reserved_chunk) {
		chunk = pcpu_reserved_chunk;
		off = pcpu_find_block_fit(chunk, bits, bit_align, is_atomic);
		if (off >= 0)
			off = pcpu_alloc_area(chunk, bits, bit_align, off);
		if (off >= 0)
			goto area_found;
		err = "alloc from reserved chunk failed";
		goto fail_unlock;
	}

restart:
	for (slot = pcpu_size_to_slot(size); slot < pcpu_nr_slots; slot++) {
		list_for_each_entry(chunk, &pcpu_slot[slot], list) {
			off = pcpu_find_block_fit(chunk, bits, bit_align, is_atomic);
			if (off < 0)
				continue;
			off = pcpu_alloc_area(chunk, bits, bit_align, off);
			if (off >= 0)
				goto area_found;
		}
	}

	spin_unlock_irqrestore(&pcpu_lock, flags);

	if (is_atomic) {
		err = "atomic alloc failed, no space left";
		goto fail;
	}

	if (list_empty(&pcpu_slot[pcpu_nr_slots - 1])) {
		chunk = pcpu_create_chunk(pcpu_gfp);
		if (!chunk) {
			err = "failed to allocate new chunk";
			goto fail;
		}
		spin_lock_irqsave(&pcpu_lock, flags);
		pcpu_chunk_relocate(chunk, -1);
	} else {
		spin_lock_irqsave(&pcpu_lock, flags);
	}
	goto restart;

area_found:
	spin_unlock_irqrestore(&pcpu_lock, flags);

	if (!is_atomic) {
		int page_start = PCPU_PFN_DOWN(off);
		int page_end = PCPU_PFN_UP(off + size);
		int rs, re;

		pcpu_for_each_unpop_region(chunk->populated, rs, re, page_start, page_end) {
			WARN_ON(chunk->immutable);

			ret = pcpu_populate_chunk(chunk, rs, re, pcpu_gfp);

			spin_lock_irqsave(&pcpu_lock, flags);
			if (ret) {
				pcpu_free_area(chunk, off);
				err = "failed to populate";
				goto fail_unlock;
			}
			pcpu_chunk_populated(chunk, rs, re, true);
			spin_unlock_irqrestore(&pcpu_lock, flags);
		}

		mutex_unlock(&pcpu_alloc_mutex);
	}

	if (pcpu_nr_empty_pop_pages < PCPU_EMPTY_POP_PAGES_LOW)
		pcpu_schedule_balance_work();

	for_each_possible_cpu(cpu)
		memset((void *)(pcpu_chunk_addr(chunk, cpu, 0) + off), 0, size);

	return __addr_to_pcpu_ptr((char *)chunk->base_addr + off);

fail_unlock:
	spin_unlock_irqrestore(&pcpu_lock, flags);
fail:
	if (!is_atomic && do_warn && warn_limit) {
		pr_warn("allocation failed, size=%zu align=%zu atomic=%d, %s\n", size, align,
			is_atomic, err);
		if (!--warn_limit)
			pr_info("limit reached, disable warning\n");
	}
	if (is_atomic) {
		/* Ask the worker for the full stock of populated pages. */
		pcpu_atomic_alloc_failed = true;
		pcpu_schedule_balance_work();
	} else {
		mutex_unlock(&pcpu_alloc_mutex);
	}
	return NULL;
}

extern "C" {

void __percpu *__alloc_percpu_gfp(size_t size, size_t align, gfp_t gfp)
{
	return pcpu_alloc(size, align, false, gfp);
}
EXPORT_SYMBOL_GPL(__alloc_percpu_gfp);

void __percpu *__alloc_percpu(size_t size, size_t align)
{
	return pcpu_alloc(size, align, false, GFP_KERNEL);
}
EXPORT_SYMBOL_GPL(__alloc_percpu);

void __percpu *__alloc_reserved_percpu(size_t size, size_t align)
{
	return pcpu_alloc(size, align, true, GFP_KERNEL);
}

void free_percpu(void __percpu *ptr)
{
	struct pcpu_chunk *chunk;
	bool need_balance = false;
	unsigned long flags;
	void *addr;

	if (!ptr)
		return;

	addr = __pcpu_ptr_to_addr(ptr);

	spin_lock_irqsave(&pcpu_lock, flags);

	chunk = pcpu_chunk_addr_search(addr);
	pcpu_free_area(chunk, (int)((char *)addr - (char *)chunk->base_addr));

	/* A second wholly free chunk is surplus: the worker returns it. */
	if (chunk->free_bytes == pcpu_unit_size) {
		struct pcpu_chunk *pos;

		list_for_each_entry(pos, &pcpu_slot[pcpu_nr_slots - 1], list) {
			if (pos != chunk) {
				need_balance = true;
				break;
			}
		}
	}

	spin_unlock_irqrestore(&pcpu_lock, flags);

	if (need_balance)
		pcpu_schedule_balance_work();
}
EXPORT_SYMBOL_GPL(free_percpu);

unsigned long pcpu_nr_pages(void)
{
	return pcpu_nr_populated * pcpu_nr_units;
}

} /* extern "C" */

/*
 * Returns all but one wholly free chunk and refills the stock of empty
 * populated pages that atomic allocations draw from.
 */
static void pcpu_balance_workfn(struct work_struct *work)
{
	const gfp_t gfp = GFP_KERNEL | __GFP_NORETRY | __GFP_NOWARN;
	struct list_head *free_head = &pcpu_slot[pcpu_nr_slots - 1];
	struct pcpu_chunk *chunk, *next;
	int slot, nr_to_pop, ret;
	LIST_HEAD(to_free);

	mutex_lock(&pcpu_alloc_mutex);
	spin_lock_irq(&pcpu_lock);

	list_for_each_entry_safe(chunk, next, free_head, list) {
		WARN_ON(chunk->immutable);

		/* The first one stays. */
		if (chunk == list_first_entry(free_head, struct pcpu_chunk, list))
			continue;
		list_move(&chunk->list, &to_free);
	}

	spin_unlock_irq(&pcpu_lock);

	list_for_each_entry_safe(chunk, next, &to_free, list) {
		int rs, re;

		pcpu_for_each_pop_region(chunk->populated, rs, re, 0, chunk->nr_pages) {
			pcpu_depopulate_chunk(chunk, rs, re);
			spin_lock_irq(&pcpu_lock);
			pcpu_chunk_depopulated(chunk, rs, re);
			spin_unlock_irq(&pcpu_lock);
		}
		list_del_init(&chunk->list);
		pcpu_destroy_chunk(chunk);
	}

retry_pop:
	if (pcpu_atomic_alloc_failed) {
		nr_to_pop = PCPU_EMPTY_POP_PAGES_HIGH;
		pcpu_atomic_alloc_failed = false;
	} else {
		nr_to_pop = clamp(PCPU_EMPTY_POP_PAGES_HIGH - pcpu_nr_empty_pop_pages, 0,
				  PCPU_EMPTY_POP_PAGES_HIGH);
	}

	for (slot = pcpu_size_to_slot(PAGE_SIZE); slot < pcpu_nr_slots; slot++) {
		int nr_unpop = 0, rs, re;

		if (!nr_to_pop)
			break;

		spin_lock_irq(&pcpu_lock);
		list_for_each_entry(chunk, &pcpu_slot[slot], list) {
			nr_unpop = chunk->nr_pages - chunk->nr_populated;
			if (nr_unpop)
				break;
		}
		spin_unlock_irq(&pcpu_lock);

		if (!nr_unpop)
			continue;

		pcpu_for_each_unpop_region(chunk->populated, rs, re, 0, chunk->nr_pages) {
			int nr = min(re - rs, nr_to_pop);

			ret = pcpu_populate_chunk(chunk, rs, rs + nr, gfp);
			if (!ret) {
				nr_to_pop -= nr;
				spin_lock_irq(&pcpu_lock);
				pcpu_chunk_populated(chunk, rs, rs + nr, false);
				spin_unlock_irq(&pcpu_lock);
			} else {
				nr_to_pop = 0;
			}

			if (!nr_to_pop)
				break;
		}
	}

	if (nr_to_pop) {
		chunk = pcpu_create_chunk(gfp);
		if (chunk) {
			spin_lock_irq(&pcpu_lock);
			pcpu_chunk_relocate(chunk, -1);
			spin_unlock_irq(&pcpu_lock);
			goto retry_pop;
		}
	}

	mutex_unlock(&pcpu_alloc_mutex);
}

/* ---- Addresses of the static per-CPU section, and the first chunk's record ---- */

extern "C" {

bool __is_kernel_percpu_address(unsigned long addr, unsigned long *can_addr)
{
	const size_t static_size = __per_cpu_end - __per_cpu_start;
	void __percpu *base = __addr_to_pcpu_ptr(pcpu_base_addr);
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		char *start = (char *)per_cpu_ptr((char *)base, cpu);
		char *va = (char *)addr;

		if (va >= start && va < start + static_size) {
			if (can_addr) {
				*can_addr = (unsigned long)(va - start);
				*can_addr += (unsigned long)per_cpu_ptr((char *)base, 0);
			}
			return true;
		}
	}
	return false;
}

bool is_kernel_percpu_address(unsigned long addr)
{
	return __is_kernel_percpu_address(addr, NULL);
}

} /* extern "C" */

void *__init pcpu_boot_zalloc(size_t size)
{
	return memblock_virt_alloc_try_nid(size, 0, 0, MEMBLOCK_ALLOC_ACCESSIBLE, NUMA_NO_NODE);
}

/* A first-style chunk over [tmp_addr, tmp_addr + map_size) of the embedded units. */
struct pcpu_chunk *__init pcpu_alloc_first_chunk(unsigned long tmp_addr, int map_size)
{
	struct pcpu_chunk *chunk;
	unsigned long aligned_addr;
	int start_offset, offset_bits, region_size, region_bits;

	aligned_addr = tmp_addr & PAGE_MASK;
	start_offset = tmp_addr - aligned_addr;
	region_size = ALIGN(start_offset + map_size, PAGE_SIZE);

	chunk = (struct pcpu_chunk *)pcpu_boot_zalloc(
		sizeof(struct pcpu_chunk) +
		BITS_TO_LONGS(region_size >> PAGE_SHIFT) * sizeof(unsigned long));

	INIT_LIST_HEAD(&chunk->list);
	chunk->base_addr = (void *)aligned_addr;
	chunk->start_offset = start_offset;
	chunk->end_offset = region_size - chunk->start_offset - map_size;
	chunk->nr_pages = region_size >> PAGE_SHIFT;
	region_bits = pcpu_chunk_map_bits(chunk);

	chunk->alloc_map = (unsigned long *)pcpu_boot_zalloc(BITS_TO_LONGS(region_bits) *
							      sizeof(chunk->alloc_map[0]));
	chunk->bound_map = (unsigned long *)pcpu_boot_zalloc(BITS_TO_LONGS(region_bits + 1) *
							      sizeof(chunk->bound_map[0]));
	chunk->md_blocks = (struct pcpu_block_md *)pcpu_boot_zalloc(
		pcpu_chunk_nr_blocks(chunk) * sizeof(chunk->md_blocks[0]));
	pcpu_init_md_blocks(chunk);

	/* The embedded units are always there. */
	chunk->immutable = true;
	bitmap_fill(chunk->populated, chunk->nr_pages);
	chunk->nr_populated = chunk->nr_pages;
	chunk->nr_empty_pop_pages = pcpu_cnt_pop_pages(
		chunk, start_offset / PCPU_MIN_ALLOC_SIZE, map_size / PCPU_MIN_ALLOC_SIZE);

	chunk->contig_bits = map_size / PCPU_MIN_ALLOC_SIZE;
	chunk->free_bytes = map_size;

	/* The parts of the region outside the managed area are one allocation each. */
	if (chunk->start_offset) {
		offset_bits = chunk->start_offset / PCPU_MIN_ALLOC_SIZE;
		__bitmap_set(chunk->alloc_map, 0, offset_bits);
		__set_bit(0, chunk->bound_map);
		__set_bit(offset_bits, chunk->bound_map);

		chunk->first_bit = offset_bits;
		pcpu_block_update_hint_alloc(chunk, 0, offset_bits);
	}

	if (chunk->end_offset) {
		offset_bits = chunk->end_offset / PCPU_MIN_ALLOC_SIZE;
		__bitmap_set(chunk->alloc_map, pcpu_chunk_map_bits(chunk) - offset_bits, offset_bits);
		__set_bit((start_offset + map_size) / PCPU_MIN_ALLOC_SIZE, chunk->bound_map);
		__set_bit(region_bits, chunk->bound_map);

		pcpu_block_update_hint_alloc(chunk, pcpu_chunk_map_bits(chunk) - offset_bits,
					     offset_bits);
	}

	return chunk;
}

/* From the subsystem initcalls on, the balance work may be queued. */
static int __init percpu_enable_async(void)
{
	pcpu_async_enabled = true;
	return 0;
}
subsys_initcall(percpu_enable_async);
