/* SPDX-License-Identifier: GPL-2.0 */
/* The per-CPU allocator's chunk records, shared by its files. */
#ifndef _MM_PERCPU_INTERNAL_H
#define _MM_PERCPU_INTERNAL_H

#include <norva/list.h>
#include <norva/percpu.h>
#include <norva/spinlock.h>
#include <norva/types.h>

/* Hints of one bitmap block (one page of a unit), in bits of the block. */
struct pcpu_block_md {
	int contig_hint;       /* largest free run */
	int contig_hint_start; /* its start */
	int left_free;         /* free run from bit 0 */
	int right_free;        /* free run up to the block's end */
	int first_free;        /* first free bit, PCPU_BITMAP_BLOCK_BITS when none */
};

struct pcpu_chunk {
	struct list_head list; /* on its slot's list */
	int free_bytes;        /* of one unit */
	int contig_bits;       /* largest free run of the chunk (hint) */
	int contig_bits_start;
	void *base_addr;       /* CPU c's copy of offset o: base + unit offset of c + o */

	unsigned long *alloc_map; /* one bit per PCPU_MIN_ALLOC_SIZE bytes */
	unsigned long *bound_map; /* starts of allocations, and the bit after each */
	struct pcpu_block_md *md_blocks;

	void *data;            /* run-time chunks: their vm_struct pointers */
	int first_bit;         /* no free bit below */
	bool immutable;        /* pages are never populated or depopulated */
	int start_offset;      /* bytes before the managed area (first chunk) */
	int end_offset;        /* bytes after it */

	int nr_pages;          /* per unit */
	int nr_populated;
	int nr_empty_pop_pages;
	unsigned long populated[]; /* one bit per page */
};

#define PCPU_PFN_DOWN(x) ((x) >> PAGE_SHIFT)
#define PCPU_PFN_UP(x) (((x) + PAGE_SIZE - 1) >> PAGE_SHIFT)
#define PCPU_PFN_ALIGN(x) (((unsigned long)(x) + PAGE_SIZE - 1) & PAGE_MASK)

__BEGIN_DECLS
extern spinlock_t pcpu_lock;
extern struct list_head *pcpu_slot;
extern int pcpu_nr_slots;
extern int pcpu_nr_empty_pop_pages;
extern unsigned long pcpu_nr_populated;
extern struct pcpu_chunk *pcpu_first_chunk;
extern struct pcpu_chunk *pcpu_reserved_chunk;
extern int pcpu_unit_pages;
extern int pcpu_unit_size;
extern int pcpu_nr_units;
extern int pcpu_atom_size;
extern int pcpu_nr_groups;
extern const unsigned long *pcpu_group_offsets;
extern const size_t *pcpu_group_sizes;
extern const int *pcpu_unit_map;
extern const unsigned long *pcpu_unit_offsets;
extern int pcpu_low_unit_cpu, pcpu_high_unit_cpu;
extern size_t pcpu_chunk_struct_size;
extern bool pcpu_async_enabled;
extern bool pcpu_atomic_alloc_failed;

/* Planning and bitmap operations (start-up and tests). */
struct pcpu_alloc_info *pcpu_build_alloc_info(size_t reserved_size, size_t dyn_size,
					      size_t atom_size,
					      pcpu_fc_cpu_distance_fn_t *cpu_distance_fn);
int pcpu_size_to_slot(int size);
/* The slot of a free size, without the last slot kept for wholly free chunks. */
int __pcpu_size_to_slot(int size);
int pcpu_chunk_slot(const struct pcpu_chunk *chunk);
void pcpu_chunk_relocate(struct pcpu_chunk *chunk, int oslot);
int pcpu_find_block_fit(struct pcpu_chunk *chunk, int alloc_bits, size_t align, bool pop_only);
int pcpu_alloc_area(struct pcpu_chunk *chunk, int alloc_bits, size_t align, int start);
void pcpu_free_area(struct pcpu_chunk *chunk, int off);
void pcpu_chunk_populated(struct pcpu_chunk *chunk, int page_start, int page_end, bool for_alloc);
void pcpu_chunk_depopulated(struct pcpu_chunk *chunk, int page_start, int page_end);
struct pcpu_chunk *pcpu_alloc_chunk(gfp_t gfp);
void pcpu_free_chunk(struct pcpu_chunk *chunk);
void *pcpu_mem_zalloc(size_t size, gfp_t gfp);
void pcpu_mem_free(void *ptr);
unsigned long pcpu_chunk_addr(struct pcpu_chunk *chunk, unsigned int cpu, int page_idx);

/* Start-up (percpu-setup.cpp): zeroed boot memory, and the first chunk's record. */
void *pcpu_boot_zalloc(size_t size);
/* The first chunk's record over [tmp_addr, tmp_addr + map_size) of the embedded units. */
struct pcpu_chunk *pcpu_alloc_first_chunk(unsigned long tmp_addr, int map_size);

/* Backing pages of run-time chunks (the vmalloc-space side). */
int pcpu_populate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end, gfp_t gfp);
void pcpu_depopulate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end);
struct pcpu_chunk *pcpu_create_chunk(gfp_t gfp);
void pcpu_destroy_chunk(struct pcpu_chunk *chunk);
struct page *pcpu_addr_to_page(void *addr);
void pcpu_set_page_chunk(struct page *page, struct pcpu_chunk *pcpu);
struct pcpu_chunk *pcpu_get_page_chunk(struct page *page);
__END_DECLS

static inline int pcpu_chunk_map_bits(const struct pcpu_chunk *chunk)
{
	return chunk->nr_pages * PCPU_BITMAP_BLOCK_BITS;
}

#endif /* _MM_PERCPU_INTERNAL_H */
