// SPDX-License-Identifier: GPL-2.0
/*
 * Preallocated scatterlist arrays of 8, 16, 32, 64 and 128 entries, each
 * kind in an object cache with a pool of 2 reserved arrays, from which
 * the storage stack builds chained tables in atomic context.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/log2.h>
#include <norva/mempool.h>
#include <norva/printk.h>
#include <norva/scatterlist.h>
#include <norva/slab.h>

#define SG_MEMPOOL_NR 5
#define SG_MEMPOOL_SIZE 2

struct sg_pool {
	size_t size;
	const char *name;
	struct kmem_cache *slab;
	mempool_t *pool;
};

static struct sg_pool sg_pools[SG_MEMPOOL_NR] = {
	{8, "sgpool-8", nullptr, nullptr},   {16, "sgpool-16", nullptr, nullptr},
	{32, "sgpool-32", nullptr, nullptr}, {64, "sgpool-64", nullptr, nullptr},
	{128, "sgpool-128", nullptr, nullptr},
};
static_assert(SG_CHUNK_SIZE == 128, "the largest pool holds one chunk");

/* The pool for nents entries (at most 128): 8 for up to 8, else the next power of two. */
static unsigned int sg_pool_index(unsigned short nents)
{
	BUG_ON(nents > SG_CHUNK_SIZE);
	if (nents <= 8)
		return 0;
	return ilog2((unsigned int)nents - 1) + 1 - 3;
}

static void sg_pool_free(struct scatterlist *sgl, unsigned int nents)
{
	mempool_free(sgl, sg_pools[sg_pool_index(nents)].pool);
}

static struct scatterlist *sg_pool_alloc(unsigned int nents, gfp_t gfp_mask)
{
	return (struct scatterlist *)mempool_alloc(sg_pools[sg_pool_index(nents)].pool, gfp_mask);
}

extern "C" void sg_free_table_chained(struct sg_table *table, bool first_chunk)
{
	if (first_chunk && table->orig_nents <= SG_CHUNK_SIZE)
		return;
	__sg_free_table(table, SG_CHUNK_SIZE, first_chunk, sg_pool_free);
}
EXPORT_SYMBOL_GPL(sg_free_table_chained);

extern "C" int sg_alloc_table_chained(struct sg_table *table, int nents,
				      struct scatterlist *first_chunk)
{
	BUG_ON(!nents);
	if (first_chunk && nents <= SG_CHUNK_SIZE) {
		table->nents = table->orig_nents = nents;
		sg_init_table(table->sgl, nents);
		return 0;
	}
	int ret = __sg_alloc_table(table, nents, SG_CHUNK_SIZE, first_chunk, GFP_ATOMIC,
				   sg_pool_alloc);
	if (unlikely(ret))
		sg_free_table_chained(table, (bool)first_chunk);
	return ret;
}
EXPORT_SYMBOL_GPL(sg_alloc_table_chained);

/* Destroys the pools and caches of entries [0, n). */
static void sg_pool_teardown(int n)
{
	for (int i = n - 1; i >= 0; i--) {
		mempool_destroy(sg_pools[i].pool);
		kmem_cache_destroy(sg_pools[i].slab);
		sg_pools[i].pool = nullptr;
		sg_pools[i].slab = nullptr;
	}
}

extern "C" int __init sg_pool_init(void)
{
	int i;

	for (i = 0; i < SG_MEMPOOL_NR; i++) {
		struct sg_pool *sgp = sg_pools + i;
		size_t size = sgp->size * sizeof(struct scatterlist);

		sgp->slab = kmem_cache_create(sgp->name, size, 0, SLAB_HWCACHE_ALIGN, nullptr);
		if (!sgp->slab) {
			printk(KERN_ERR "SG_POOL: can't init sg slab %s\n", sgp->name);
			goto cleanup;
		}
		sgp->pool = mempool_create_slab_pool(SG_MEMPOOL_SIZE, sgp->slab);
		if (!sgp->pool) {
			printk(KERN_ERR "SG_POOL: can't init sg mempool %s\n", sgp->name);
			kmem_cache_destroy(sgp->slab);
			sgp->slab = nullptr;
			goto cleanup;
		}
	}
	return 0;

cleanup:
	sg_pool_teardown(i);
	return -ENOMEM;
}

/* Module-exit code; never runs while the pools are built in. */
extern "C" void sg_pool_exit(void) { sg_pool_teardown(SG_MEMPOOL_NR); }

device_initcall(sg_pool_init);
