/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Memory pools: an allocator with a reserve of min_nr elements, so that
 * allocations that must not fail under memory pressure (I/O paths) can
 * fall back on elements returned earlier. Sleeping allocations wait for a
 * returned element; atomic ones get NULL when the reserve is empty.
 */
#ifndef _NORVA_MEMPOOL_H
#define _NORVA_MEMPOOL_H

#include <norva/compiler.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>
#include <norva/wait.h>

typedef void *(mempool_alloc_t)(gfp_t gfp_mask, void *pool_data);
typedef void(mempool_free_t)(void *element, void *pool_data);

typedef struct mempool_s {
	spinlock_t lock;        /* guards curr_nr and elements */
	int min_nr;             /* elements kept in reserve */
	int curr_nr;            /* elements now in the reserve */
	void **elements;
	void *pool_data;
	mempool_alloc_t *alloc;
	mempool_free_t *free;
	wait_queue_head_t wait; /* sleeping allocations waiting for a free */
} mempool_t;

__BEGIN_DECLS
/* A pool with min_nr elements in reserve, or NULL. */
mempool_t *mempool_create(int min_nr, mempool_alloc_t *alloc_fn, mempool_free_t *free_fn,
			  void *pool_data);
void mempool_destroy(mempool_t *pool);
void *mempool_alloc(mempool_t *pool, gfp_t gfp_mask) __malloc;
void mempool_free(void *element, mempool_t *pool);
/* Allocation and free functions over an object cache (the pool data). */
void *mempool_alloc_slab(gfp_t gfp_mask, void *pool_data);
void mempool_free_slab(void *element, void *pool_data);
__END_DECLS

static inline mempool_t *mempool_create_slab_pool(int min_nr, struct kmem_cache *kc)
{
	return mempool_create(min_nr, mempool_alloc_slab, mempool_free_slab, (void *)kc);
}

#endif /* _NORVA_MEMPOOL_H */
