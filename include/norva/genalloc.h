/* SPDX-License-Identifier: GPL-2.0 */
/*
 * General-purpose memory pools: byte ranges handed out from special memory
 * (on-chip SRAM, reserved regions) that the page allocator does not manage.
 * The owner adds chunks; allocation and freeing update each chunk's bitmap
 * (one bit per 2^min_alloc_order bytes) lock-free, under RCU read
 * protection, from any context but NMI. Chunks are only added (under lock)
 * and removed when the pool is destroyed.
 */
#ifndef _NORVA_GENALLOC_H
#define _NORVA_GENALLOC_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>

struct gen_pool;

/*
 * A placement function: (bitmap, bits in the chunk, first bit to consider,
 * bits wanted, data, pool, chunk start address) -> the first bit of the
 * chosen run, or a value at or beyond the bit count when nothing fits.
 */
typedef unsigned long (*genpool_algo_t)(unsigned long *map, unsigned long size,
					unsigned long start, unsigned int nr, void *data,
					struct gen_pool *pool, unsigned long start_addr);

struct gen_pool {
	spinlock_t lock;        /* serialises chunk additions */
	/*
	 * gen_pool_chunk list, read under RCU; aligned like a chunk, since
	 * list walks form a chunk pointer from the head.
	 */
	struct list_head chunks __aligned(8);
	int min_alloc_order;    /* log2 of the allocation unit in bytes */
	genpool_algo_t algo;    /* placement function */
	void *data;             /* its argument */
	const char *name;
};

struct gen_pool_chunk {
	struct list_head next_chunk; /* on the pool's chunks */
	atomic_long_t avail;         /* free bytes */
	phys_addr_t phys_addr;       /* physical start, ~0 for none */
	unsigned long start_addr;    /* virtual start */
	unsigned long end_addr;      /* virtual address of the last byte */
	unsigned long bits[];        /* one bit per unit, set when allocated */
};

/* The data of gen_pool_first_fit_align. */
struct genpool_data_align {
	int align; /* bytes, a power of two */
};

/* The data of gen_pool_fixed_alloc. */
struct genpool_data_fixed {
	unsigned long offset; /* byte offset within the chunk */
};

__BEGIN_DECLS

struct gen_pool *gen_pool_create(int min_alloc_order, int nid);
/* 0 or -ENOMEM. */
[[nodiscard]] int gen_pool_add_virt(struct gen_pool *pool, unsigned long addr, phys_addr_t phys,
				    size_t size, int nid);
/* The chunk's physical address for addr, or ~0 when no chunk holds it. */
phys_addr_t gen_pool_virt_to_phys(struct gen_pool *pool, unsigned long addr);
/* Every unit must be free (BUG otherwise). */
void gen_pool_destroy(struct gen_pool *pool);
/* An address, or 0 when nothing fits. Not in NMI context. */
unsigned long gen_pool_alloc(struct gen_pool *pool, size_t size);
unsigned long gen_pool_alloc_algo(struct gen_pool *pool, size_t size, genpool_algo_t algo,
				  void *data);
void *gen_pool_dma_alloc(struct gen_pool *pool, size_t size, dma_addr_t *dma);
void *gen_pool_dma_zalloc(struct gen_pool *pool, size_t size, dma_addr_t *dma);
void gen_pool_free(struct gen_pool *pool, unsigned long addr, size_t size);
void gen_pool_for_each_chunk(struct gen_pool *pool,
			     void (*func)(struct gen_pool *pool, struct gen_pool_chunk *chunk,
					  void *data),
			     void *data);
bool addr_in_gen_pool(struct gen_pool *pool, unsigned long start, size_t size);
size_t gen_pool_avail(struct gen_pool *pool);
size_t gen_pool_size(struct gen_pool *pool);
/* NULL selects first fit. */
void gen_pool_set_algo(struct gen_pool *pool, genpool_algo_t algo, void *data);

unsigned long gen_pool_first_fit(unsigned long *map, unsigned long size, unsigned long start,
				 unsigned int nr, void *data, struct gen_pool *pool,
				 unsigned long start_addr);
unsigned long gen_pool_first_fit_align(unsigned long *map, unsigned long size,
				       unsigned long start, unsigned int nr, void *data,
				       struct gen_pool *pool, unsigned long start_addr);
unsigned long gen_pool_fixed_alloc(unsigned long *map, unsigned long size, unsigned long start,
				   unsigned int nr, void *data, struct gen_pool *pool,
				   unsigned long start_addr);
unsigned long gen_pool_first_fit_order_align(unsigned long *map, unsigned long size,
					     unsigned long start, unsigned int nr, void *data,
					     struct gen_pool *pool, unsigned long start_addr);
unsigned long gen_pool_best_fit(unsigned long *map, unsigned long size, unsigned long start,
				unsigned int nr, void *data, struct gen_pool *pool,
				unsigned long start_addr);

__END_DECLS

/* A chunk without a physical address. */
static inline int gen_pool_add(struct gen_pool *pool, unsigned long addr, size_t size, int nid)
{
	return gen_pool_add_virt(pool, addr, (phys_addr_t)-1, size, nid);
}

#endif /* _NORVA_GENALLOC_H */
