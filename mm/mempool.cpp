// SPDX-License-Identifier: GPL-2.0
/*
 * Memory pools: the underlying allocator first (without sleeping or
 * warning), then the reserve; a freed element refills the reserve before
 * it goes back to the allocator.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/mempool.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/spinlock.h>

static void *remove_element(mempool_t *pool) { return pool->elements[--pool->curr_nr]; }

static void add_element(mempool_t *pool, void *element)
{
	pool->elements[pool->curr_nr++] = element;
}

extern "C" void mempool_destroy(mempool_t *pool)
{
	if (!pool)
		return;
	while (pool->curr_nr)
		pool->free(remove_element(pool), pool->pool_data);
	kfree(pool->elements);
	kfree(pool);
}
EXPORT_SYMBOL(mempool_destroy);

extern "C" mempool_t *mempool_create(int min_nr, mempool_alloc_t *alloc_fn,
				     mempool_free_t *free_fn, void *pool_data)
{
	mempool_t *pool = (mempool_t *)kzalloc(sizeof(*pool), GFP_KERNEL);
	if (!pool)
		return nullptr;
	pool->elements = (void **)kmalloc_array(min_nr, sizeof(void *), GFP_KERNEL);
	if (!pool->elements) {
		kfree(pool);
		return nullptr;
	}
	spin_lock_init(&pool->lock);
	pool->min_nr = min_nr;
	pool->pool_data = pool_data;
	pool->alloc = alloc_fn;
	pool->free = free_fn;
	init_waitqueue_head(&pool->wait);

	while (pool->curr_nr < pool->min_nr) {
		void *element = pool->alloc(GFP_KERNEL, pool->pool_data);
		if (unlikely(!element)) {
			mempool_destroy(pool);
			return nullptr;
		}
		add_element(pool, element);
	}
	return pool;
}
EXPORT_SYMBOL(mempool_create);

extern "C" void *mempool_alloc(mempool_t *pool, gfp_t gfp_mask)
{
	gfp_t gfp_temp = (gfp_mask | __GFP_NOWARN) & ~(__GFP_DIRECT_RECLAIM | __GFP_IO);

	for (;;) {
		void *element = pool->alloc(gfp_temp, pool->pool_data);
		if (likely(element))
			return element;

		unsigned long flags;
		spin_lock_irqsave(&pool->lock, flags);
		if (likely(pool->curr_nr)) {
			element = remove_element(pool);
			spin_unlock_irqrestore(&pool->lock, flags);
			return element;
		}
		if (!gfpflags_allow_blocking(gfp_mask)) {
			spin_unlock_irqrestore(&pool->lock, flags);
			return nullptr;
		}
		/* Wait for an element to come back, then try everything again. */
		DEFINE_WAIT(wait);
		prepare_to_wait(&pool->wait, &wait, TASK_UNINTERRUPTIBLE);
		spin_unlock_irqrestore(&pool->lock, flags);
		io_schedule_timeout(5 * 250 / 1000 + 1);
		finish_wait(&pool->wait, &wait);
		gfp_temp = gfp_mask;
	}
}
EXPORT_SYMBOL(mempool_alloc);

extern "C" void mempool_free(void *element, mempool_t *pool)
{
	if (unlikely(!element))
		return;
	if (unlikely(READ_ONCE(pool->curr_nr) < pool->min_nr)) {
		unsigned long flags;
		spin_lock_irqsave(&pool->lock, flags);
		if (likely(pool->curr_nr < pool->min_nr)) {
			add_element(pool, element);
			spin_unlock_irqrestore(&pool->lock, flags);
			wake_up(&pool->wait);
			return;
		}
		spin_unlock_irqrestore(&pool->lock, flags);
	}
	pool->free(element, pool->pool_data);
}
EXPORT_SYMBOL(mempool_free);

extern "C" void *mempool_alloc_slab(gfp_t gfp_mask, void *pool_data)
{
	return kmem_cache_alloc((struct kmem_cache *)pool_data, gfp_mask);
}
EXPORT_SYMBOL(mempool_alloc_slab);

extern "C" void mempool_free_slab(void *element, void *pool_data)
{
	kmem_cache_free((struct kmem_cache *)pool_data, element);
}
EXPORT_SYMBOL(mempool_free_slab);
