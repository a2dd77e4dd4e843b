// SPDX-License-Identifier: GPL-2.0
/*
 * General-purpose memory pools. A chunk's bitmap is changed word by word
 * with compare-and-exchange, so concurrent allocations that race for the
 * same bits are resolved by rolling back the loser's partial run and
 * retrying its search.
 */
#include <asm/barrier.h>
#include <asm/cmpxchg.h>
#include <norva/bitmap.h>
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/genalloc.h>
#include <norva/hardirq.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/log2.h>
#include <norva/rcupdate.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/vmalloc.h>

#define GENPOOL_BITS_PER_LONG (8 * sizeof(unsigned long))

static inline size_t chunk_size(const struct gen_pool_chunk *chunk)
{
	return chunk->end_addr - chunk->start_addr + 1;
}

/* Sets mask_to_set in *addr unless one of its bits is set already: 0 or -EBUSY. */
static int set_bits_ll(unsigned long *addr, unsigned long mask_to_set)
{
	unsigned long val = READ_ONCE(*addr);
	for (;;) {
		if (val & mask_to_set)
			return -EBUSY;
		unsigned long nval = cmpxchg(addr, val, val | mask_to_set);
		if (nval == val)
			return 0;
		val = nval;
		cpu_relax();
	}
}

/* Clears mask_to_clear in *addr if all its bits are set: 0 or -EBUSY. */
static int clear_bits_ll(unsigned long *addr, unsigned long mask_to_clear)
{
	unsigned long val = READ_ONCE(*addr);
	for (;;) {
		if ((val & mask_to_clear) != mask_to_clear)
			return -EBUSY;
		unsigned long nval = cmpxchg(addr, val, val & ~mask_to_clear);
		if (nval == val)
			return 0;
		val = nval;
		cpu_relax();
	}
}

/*
 * Applies op to the run [start, start + nr) word by word. Returns 0, or the
 * bits of the run not yet handled when a word failed (earlier words changed).
 */
static unsigned long bitmap_run_ll(unsigned long *map, unsigned long start, unsigned long nr,
				   int (*op)(unsigned long *, unsigned long))
{
	unsigned long *p = map + start / GENPOOL_BITS_PER_LONG;
	const unsigned long size = start + nr;
	int bits = GENPOOL_BITS_PER_LONG - start % GENPOOL_BITS_PER_LONG;
	unsigned long mask = ~0UL << (start % GENPOOL_BITS_PER_LONG);

	while (nr >= (unsigned long)bits) {
		if (op(p, mask))
			return nr;
		nr -= bits;
		bits = GENPOOL_BITS_PER_LONG;
		mask = ~0UL;
		p++;
	}
	if (nr) {
		mask &= ~0UL >> (-size % GENPOOL_BITS_PER_LONG);
		if (op(p, mask))
			return nr;
	}
	return 0;
}

static unsigned long bitmap_set_ll(unsigned long *map, unsigned long start, unsigned long nr)
{
	return bitmap_run_ll(map, start, nr, set_bits_ll);
}

static unsigned long bitmap_clear_ll(unsigned long *map, unsigned long start, unsigned long nr)
{
	return bitmap_run_ll(map, start, nr, clear_bits_ll);
}

extern "C" struct gen_pool *gen_pool_create(int min_alloc_order, int nid)
{
	struct gen_pool *pool = (struct gen_pool *)kmalloc(sizeof(*pool), GFP_KERNEL);
	if (pool) {
		spin_lock_init(&pool->lock);
		INIT_LIST_HEAD(&pool->chunks);
		pool->min_alloc_order = min_alloc_order;
		pool->algo = gen_pool_first_fit;
		pool->data = nullptr;
		pool->name = nullptr;
	}
	return pool;
}
EXPORT_SYMBOL(gen_pool_create);

extern "C" int gen_pool_add_virt(struct gen_pool *pool, unsigned long virt, phys_addr_t phys,
				 size_t size, int nid)
{
	int nbits = size >> pool->min_alloc_order;
	size_t nbytes = sizeof(struct gen_pool_chunk) + BITS_TO_LONGS(nbits) * sizeof(long);
	struct gen_pool_chunk *chunk = (struct gen_pool_chunk *)vzalloc_node(nbytes, nid);

	if (!chunk)
		return -ENOMEM;
	chunk->phys_addr = phys;
	chunk->start_addr = virt;
	chunk->end_addr = virt + size - 1;
	atomic_long_set(&chunk->avail, size);

	spin_lock(&pool->lock);
	/* Published fully initialised for lock-free readers. */
	struct list_head *first = pool->chunks.next;
	chunk->next_chunk.next = first;
	chunk->next_chunk.prev = &pool->chunks;
	rcu_assign_pointer(pool->chunks.next, &chunk->next_chunk);
	first->prev = &chunk->next_chunk;
	spin_unlock(&pool->lock);
	return 0;
}
EXPORT_SYMBOL(gen_pool_add_virt);

extern "C" phys_addr_t gen_pool_virt_to_phys(struct gen_pool *pool, unsigned long addr)
{
	struct gen_pool_chunk *chunk;
	phys_addr_t paddr = (phys_addr_t)-1;

	rcu_read_lock();
	list_for_each_entry(chunk, &pool->chunks, next_chunk) {
		if (addr >= chunk->start_addr && addr <= chunk->end_addr) {
			paddr = chunk->phys_addr + (addr - chunk->start_addr);
			break;
		}
	}
	rcu_read_unlock();
	return paddr;
}
EXPORT_SYMBOL(gen_pool_virt_to_phys);

extern "C" void gen_pool_destroy(struct gen_pool *pool)
{
	struct gen_pool_chunk *chunk, *tmp;
	int order = pool->min_alloc_order;

	list_for_each_entry_safe(chunk, tmp, &pool->chunks, next_chunk) {
		int end_bit = chunk_size(chunk) >> order;
		list_del(&chunk->next_chunk);
		BUG_ON(find_next_bit(chunk->bits, end_bit, 0) < (unsigned long)end_bit);
		vfree(chunk);
	}
	kfree_const(pool->name);
	kfree(pool);
}
EXPORT_SYMBOL(gen_pool_destroy);

extern "C" unsigned long gen_pool_alloc(struct gen_pool *pool, size_t size)
{
	return gen_pool_alloc_algo(pool, size, pool->algo, pool->data);
}
EXPORT_SYMBOL(gen_pool_alloc);

extern "C" unsigned long gen_pool_alloc_algo(struct gen_pool *pool, size_t size,
					     genpool_algo_t algo, void *data)
{
	struct gen_pool_chunk *chunk;
	unsigned long addr = 0;
	int order = pool->min_alloc_order;

	BUG_ON(in_nmi());
	if (size == 0)
		return 0;

	unsigned long nbits = (size + (1UL << order) - 1) >> order;
	rcu_read_lock();
	list_for_each_entry(chunk, &pool->chunks, next_chunk) {
		if (size > (size_t)atomic_long_read(&chunk->avail))
			continue;
		unsigned long start_bit = 0;
		unsigned long end_bit = chunk_size(chunk) >> order;
	retry:
		start_bit = algo(chunk->bits, end_bit, start_bit, nbits, data, pool,
				 chunk->start_addr);
		if (start_bit >= end_bit)
			continue;
		unsigned long remain = bitmap_set_ll(chunk->bits, start_bit, nbits);
		if (remain) {
			/* Lost a race: undo exactly the bits this attempt set. */
			remain = bitmap_clear_ll(chunk->bits, start_bit, nbits - remain);
			BUG_ON(remain);
			goto retry;
		}
		addr = chunk->start_addr + ((unsigned long)start_bit << order);
		size = nbits << order;
		atomic_long_sub(size, &chunk->avail);
		break;
	}
	rcu_read_unlock();
	return addr;
}
EXPORT_SYMBOL(gen_pool_alloc_algo);

extern "C" void *gen_pool_dma_alloc(struct gen_pool *pool, size_t size, dma_addr_t *dma)
{
	if (!pool)
		return nullptr;
	unsigned long vaddr = gen_pool_alloc(pool, size);
	if (!vaddr)
		return nullptr;
	if (dma)
		*dma = gen_pool_virt_to_phys(pool, vaddr);
	return (void *)vaddr;
}
EXPORT_SYMBOL(gen_pool_dma_alloc);

extern "C" void *gen_pool_dma_zalloc(struct gen_pool *pool, size_t size, dma_addr_t *dma)
{
	void *vaddr = gen_pool_dma_alloc(pool, size, dma);
	if (vaddr)
		memset(vaddr, 0, size);
	return vaddr;
}
EXPORT_SYMBOL(gen_pool_dma_zalloc);

extern "C" void gen_pool_free(struct gen_pool *pool, unsigned long addr, size_t size)
{
	struct gen_pool_chunk *chunk;
	int order = pool->min_alloc_order;

	BUG_ON(in_nmi());
	unsigned long nbits = (size + (1UL << order) - 1) >> order;
	rcu_read_lock();
	list_for_each_entry(chunk, &pool->chunks, next_chunk) {
		if (addr >= chunk->start_addr && addr <= chunk->end_addr) {
			BUG_ON(addr + size - 1 > chunk->end_addr);
			unsigned long start_bit = (addr - chunk->start_addr) >> order;
			unsigned long remain = bitmap_clear_ll(chunk->bits, start_bit, nbits);
			BUG_ON(remain); /* a double free */
			atomic_long_add(nbits << order, &chunk->avail);
			rcu_read_unlock();
			return;
		}
	}
	rcu_read_unlock();
	BUG();
}
EXPORT_SYMBOL(gen_pool_free);

extern "C" void gen_pool_for_each_chunk(struct gen_pool *pool,
					void (*func)(struct gen_pool *pool,
						     struct gen_pool_chunk *chunk, void *data),
					void *data)
{
	struct gen_pool_chunk *chunk;

	rcu_read_lock();
	list_for_each_entry(chunk, &pool->chunks, next_chunk)
		func(pool, chunk, data);
	rcu_read_unlock();
}
EXPORT_SYMBOL(gen_pool_for_each_chunk);

extern "C" bool addr_in_gen_pool(struct gen_pool *pool, unsigned long start, size_t size)
{
	bool found = false;
	unsigned long end = start + size - 1;
	struct gen_pool_chunk *chunk;

	rcu_read_lock();
	list_for_each_entry(chunk, &pool->chunks, next_chunk) {
		if (start >= chunk->start_addr && start <= chunk->end_addr &&
		    end <= chunk->end_addr && end >= start) {
			found = true;
			break;
		}
	}
	rcu_read_unlock();
	return found;
}

extern "C" size_t gen_pool_avail(struct gen_pool *pool)
{
	struct gen_pool_chunk *chunk;
	size_t avail = 0;

	rcu_read_lock();
	list_for_each_entry(chunk, &pool->chunks, next_chunk)
		avail += atomic_long_read(&chunk->avail);
	rcu_read_unlock();
	return avail;
}
EXPORT_SYMBOL_GPL(gen_pool_avail);

extern "C" size_t gen_pool_size(struct gen_pool *pool)
{
	struct gen_pool_chunk *chunk;
	size_t size = 0;

	rcu_read_lock();
	list_for_each_entry(chunk, &pool->chunks, next_chunk)
		size += chunk_size(chunk);
	rcu_read_unlock();
	return size;
}
EXPORT_SYMBOL_GPL(gen_pool_size);

extern "C" void gen_pool_set_algo(struct gen_pool *pool, genpool_algo_t algo, void *data)
{
	rcu_read_lock();
	pool->algo = algo ? algo : gen_pool_first_fit;
	pool->data = data;
	rcu_read_unlock();
}
EXPORT_SYMBOL(gen_pool_set_algo);

extern "C" unsigned long gen_pool_first_fit(unsigned long *map, unsigned long size,
					    unsigned long start, unsigned int nr, void *data,
					    struct gen_pool *pool, unsigned long start_addr)
{
	return bitmap_find_next_zero_area(map, size, start, nr, 0);
}
EXPORT_SYMBOL(gen_pool_first_fit);

extern "C" unsigned long gen_pool_first_fit_align(unsigned long *map, unsigned long size,
						  unsigned long start, unsigned int nr,
						  void *data, struct gen_pool *pool,
						  unsigned long start_addr)
{
	struct genpool_data_align *alignment = (struct genpool_data_align *)data;
	int order = pool->min_alloc_order;
	unsigned long align_mask = ((alignment->align + (1UL << order) - 1) >> order) - 1;
	unsigned long align_off = (start_addr & (alignment->align - 1)) >> order;

	return bitmap_find_next_zero_area_off(map, size, start, nr, align_mask, align_off);
}
EXPORT_SYMBOL(gen_pool_first_fit_align);

extern "C" unsigned long gen_pool_fixed_alloc(unsigned long *map, unsigned long size,
					      unsigned long start, unsigned int nr, void *data,
					      struct gen_pool *pool, unsigned long start_addr)
{
	struct genpool_data_fixed *fixed_data = (struct genpool_data_fixed *)data;
	int order = pool->min_alloc_order;
	unsigned long offset_bit = fixed_data->offset >> order;

	if (WARN_ON(fixed_data->offset & ((1UL << order) - 1)))
		return size;
	unsigned long start_bit =
		bitmap_find_next_zero_area(map, size, start + offset_bit, nr, 0);
	if (start_bit != offset_bit)
		start_bit = size;
	return start_bit;
}
EXPORT_SYMBOL(gen_pool_fixed_alloc);

extern "C" unsigned long gen_pool_first_fit_order_align(unsigned long *map, unsigned long size,
							unsigned long start, unsigned int nr,
							void *data, struct gen_pool *pool,
							unsigned long start_addr)
{
	unsigned long align_mask = roundup_pow_of_two(nr) - 1;
	return bitmap_find_next_zero_area(map, size, start, nr, align_mask);
}
EXPORT_SYMBOL(gen_pool_first_fit_order_align);

extern "C" unsigned long gen_pool_best_fit(unsigned long *map, unsigned long size,
					   unsigned long start, unsigned int nr, void *data,
					   struct gen_pool *pool, unsigned long start_addr)
{
	unsigned long start_bit = size;
	unsigned long len = size + 1;

	unsigned long index = bitmap_find_next_zero_area(map, size, start, nr, 0);
	while (index < size) {
		unsigned long next_bit = find_next_bit(map, size, index + nr);
		if (next_bit - index < len) {
			len = next_bit - index;
			start_bit = index;
			if (len == nr)
				return start_bit;
		}
		index = bitmap_find_next_zero_area(map, size, next_bit + 1, nr, 0);
	}
	return start_bit;
}
EXPORT_SYMBOL(gen_pool_best_fit);
