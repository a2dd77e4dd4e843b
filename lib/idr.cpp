// SPDX-License-Identifier: GPL-2.0
/*
 * The IDR and the IDA: integer IDs from an IDR-mode radix tree, whose tag 0
 * marks free slots so that the lowest free ID is found by following set
 * bits down the tree.
 */
#include <norva/bitmap.h>
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/idr.h>
#include <norva/limits.h>
#include <norva/slab.h>
#include <norva/spinlock.h>

/* Tree indices an IDA needs for IDs up to INT_MAX. */
#define IDA_MAX_INDEX (INT_MAX / IDA_BITMAP_BITS)
/* Nodes for one IDA insertion: two paths of 4 levels sharing the top. */
#define IDA_PRELOAD_SIZE 7

/*
 * One spare bitmap per CPU, prepared outside the IDA's lock. Per-CPU areas
 * do not exist yet and only the boot CPU runs: CPU 0's entry serves.
 */
static struct ida_bitmap *ida_spare_bitmap[NR_CPUS];

static inline struct ida_bitmap **this_cpu_ida_bitmap(void)
{
	return &ida_spare_bitmap[0];
}

extern "C" void ida_free_spare_bitmap(unsigned int cpu)
{
	kfree(ida_spare_bitmap[cpu]);
	ida_spare_bitmap[cpu] = NULL;
}

extern "C" int idr_alloc_u32(struct idr *idr, void *ptr, u32 *nextid, unsigned long max, gfp_t gfp)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	unsigned int base = idr->idr_base;
	unsigned int id = *nextid;

	if (WARN_ON_ONCE(radix_tree_is_internal_node(ptr)))
		return -EINVAL;
	if (WARN_ON_ONCE(!(idr->idr_rt.gfp_mask & ROOT_IS_IDR)))
		idr->idr_rt.gfp_mask |= IDR_RT_MARKER;
	if (max < base)
		return -ENOSPC;

	id = (id < base) ? 0 : id - base;
	radix_tree_iter_init(&iter, id);
	slot = idr_get_free(&idr->idr_rt, &iter, gfp, max - base);
	if (IS_ERR(slot))
		return (int)PTR_ERR(slot);

	*nextid = (u32)(iter.index + base);
	/* IDR-mode counting: the slot is used even when ptr is NULL. */
	radix_tree_iter_replace(&idr->idr_rt, &iter, slot, ptr);
	radix_tree_iter_tag_clear(&idr->idr_rt, &iter, IDR_FREE);
	return 0;
}
EXPORT_SYMBOL_GPL(idr_alloc_u32);

extern "C" int idr_alloc(struct idr *idr, void *ptr, int start, int end, gfp_t gfp)
{
	u32 id = (u32)start;
	int ret;

	if (WARN_ON_ONCE(start < 0))
		return -EINVAL;
	ret = idr_alloc_u32(idr, ptr, &id, end > 0 ? (unsigned long)end - 1 : INT_MAX, gfp);
	if (ret)
		return ret;
	return (int)id;
}
EXPORT_SYMBOL_GPL(idr_alloc);

extern "C" int idr_alloc_cyclic(struct idr *idr, void *ptr, int start, int end, gfp_t gfp)
{
	u32 id = idr->idr_next;
	unsigned long max = end > 0 ? (unsigned long)end - 1 : INT_MAX;
	int err;

	if ((int)id < start)
		id = (u32)start;
	err = idr_alloc_u32(idr, ptr, &id, max, gfp);
	if (err == -ENOSPC && id > (u32)start) {
		id = (u32)start;
		err = idr_alloc_u32(idr, ptr, &id, max, gfp);
	}
	if (err)
		return err;
	idr->idr_next = id + 1;
	return (int)id;
}
EXPORT_SYMBOL(idr_alloc_cyclic);

extern "C" void *idr_remove(struct idr *idr, unsigned long id)
{
	return radix_tree_delete_item(&idr->idr_rt, id - idr->idr_base, NULL);
}
EXPORT_SYMBOL_GPL(idr_remove);

extern "C" void *idr_find(const struct idr *idr, unsigned long id)
{
	return radix_tree_lookup(&idr->idr_rt, id - idr->idr_base);
}
EXPORT_SYMBOL_GPL(idr_find);

extern "C" int idr_for_each(const struct idr *idr, int (*fn)(int id, void *p, void *data), void *data)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	unsigned int base = idr->idr_base;

	radix_tree_for_each_slot(slot, &idr->idr_rt, &iter, 0) {
		unsigned long id = iter.index + base;
		int ret;

		if (WARN_ON_ONCE(id > INT_MAX))
			break;
		ret = fn((int)id, rcu_dereference_raw(*slot), data);
		if (ret)
			return ret;
	}
	return 0;
}
EXPORT_SYMBOL(idr_for_each);

extern "C" void *idr_get_next_ul(struct idr *idr, unsigned long *nextid)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	void *entry = NULL;
	unsigned long base = idr->idr_base;
	unsigned long id = *nextid;

	id = (id < base) ? 0 : id - base;
	radix_tree_for_each_slot(slot, &idr->idr_rt, &iter, id) {
		entry = rcu_dereference_raw(*slot);
		if (!entry)
			continue;
		if (!radix_tree_deref_retry(entry))
			break;
		if (slot != (void __rcu **)&idr->idr_rt.rnode && entry != RADIX_TREE_RETRY)
			break;
		slot = radix_tree_iter_retry(&iter);
	}
	if (!slot)
		return NULL;

	*nextid = iter.index + base;
	return entry;
}
EXPORT_SYMBOL(idr_get_next_ul);

extern "C" void *idr_get_next(struct idr *idr, int *nextid)
{
	unsigned long id = (unsigned long)*nextid;
	void *entry = idr_get_next_ul(idr, &id);

	if (!entry)
		return NULL;
	if (WARN_ON_ONCE(id > INT_MAX))
		return NULL;
	*nextid = (int)id;
	return entry;
}
EXPORT_SYMBOL(idr_get_next);

extern "C" void *idr_replace(struct idr *idr, void *ptr, unsigned long id)
{
	struct radix_tree_node *node = NULL;
	void __rcu **slot = NULL;
	void *entry;

	if (WARN_ON_ONCE(radix_tree_is_internal_node(ptr)))
		return ERR_PTR(-EINVAL);
	id -= idr->idr_base;

	entry = __radix_tree_lookup(&idr->idr_rt, id, &node, &slot);
	if (!slot || radix_tree_tag_get(&idr->idr_rt, id, IDR_FREE))
		return ERR_PTR(-ENOENT);

	__radix_tree_replace(&idr->idr_rt, node, slot, ptr, NULL);
	return entry;
}
EXPORT_SYMBOL(idr_replace);

extern "C" void idr_destroy(struct idr *idr)
{
	void *top = rcu_dereference_raw(idr->idr_rt.rnode);

	/* Readers must no longer reach the nodes once their frees are queued. */
	RCU_INIT_POINTER(idr->idr_rt.rnode, NULL);
	if (radix_tree_is_internal_node(top))
		radix_tree_free_nodes((struct radix_tree_node *)((unsigned long)top & ~RADIX_TREE_INTERNAL_NODE));
	idr->idr_rt.gfp_mask |= (gfp_t)(1u << (ROOT_TAG_SHIFT + IDR_FREE));
}
EXPORT_SYMBOL(idr_destroy);

extern "C" int ida_pre_get(struct ida *ida, gfp_t gfp)
{
	struct ida_bitmap **spare;

	/* A node shortage shows later as a retry; only the bitmap matters here. */
	__radix_tree_preload(gfp, IDA_PRELOAD_SIZE);

	spare = this_cpu_ida_bitmap();
	if (!*spare) {
		struct ida_bitmap *bitmap = (struct ida_bitmap *)kzalloc(sizeof(*bitmap), gfp);
		if (!bitmap)
			return 0;
		spare = this_cpu_ida_bitmap();
		if (*spare)
			kfree(bitmap);
		else
			*spare = bitmap;
	}
	return 1;
}

/* Take this CPU's spare bitmap, or NULL when there is none. */
static struct ida_bitmap *take_spare(void)
{
	struct ida_bitmap **spare = this_cpu_ida_bitmap();
	struct ida_bitmap *bitmap = *spare;

	*spare = NULL;
	return bitmap;
}

/*
 * The lowest free ID at or after start, allocated; -EAGAIN: no spare
 * bitmap, -ENOMEM: no node (both: preload and retry).
 */
static int ida_get_new_above(struct ida *ida, int start)
{
	struct radix_tree_root *root = &ida->ida_rt;
	struct radix_tree_iter iter;
	void __rcu **slot;
	struct ida_bitmap *bitmap;
	unsigned long index = (unsigned)start / IDA_BITMAP_BITS;
	unsigned bit = (unsigned)start % IDA_BITMAP_BITS;
	unsigned ebit = bit + RADIX_TREE_EXCEPTIONAL_SHIFT;
	long id;

	slot = radix_tree_iter_init(&iter, index);
	for (;;) {
		if (slot)
			slot = radix_tree_next_slot(slot, &iter, RADIX_TREE_ITER_TAGGED | IDR_FREE);
		if (!slot) {
			slot = idr_get_free(root, &iter, GFP_NOWAIT, IDA_MAX_INDEX);
			if (IS_ERR(slot))
				return (int)PTR_ERR(slot); /* -ENOMEM: preload nodes, retry */
		}
		if (iter.index > index) {
			bit = 0;
			ebit = RADIX_TREE_EXCEPTIONAL_SHIFT;
		}
		id = (long)(iter.index * IDA_BITMAP_BITS);
		bitmap = (struct ida_bitmap *)rcu_dereference_raw(*slot);

		if (radix_tree_exception(bitmap)) {
			/* A small bitmap: IDs 0..29 of the block in the entry itself. */
			unsigned long tmp = (unsigned long)bitmap;
			while (ebit < BITS_PER_LONG && (tmp & (1UL << ebit)))
				ebit++;
			if (ebit < BITS_PER_LONG) {
				tmp |= 1UL << ebit;
				rcu_assign_pointer(*slot, (void *)tmp);
				return (int)(id + ebit - RADIX_TREE_EXCEPTIONAL_SHIFT);
			}
			bitmap = take_spare();
			if (!bitmap)
				return -EAGAIN;
			bitmap->bitmap[0] = tmp >> RADIX_TREE_EXCEPTIONAL_SHIFT;
			rcu_assign_pointer(*slot, (void *)bitmap);
		}

		if (bitmap) {
			bit = (unsigned)find_next_zero_bit(bitmap->bitmap, IDA_BITMAP_BITS, bit);
			if (id + bit > INT_MAX)
				return -ENOSPC;
			if (bit == IDA_BITMAP_BITS)
				continue;
			__set_bit(bit, bitmap->bitmap);
			if (bitmap_full(bitmap->bitmap, IDA_BITMAP_BITS))
				radix_tree_iter_tag_clear(root, &iter, IDR_FREE);
		} else {
			if (id + bit > INT_MAX)
				return -ENOSPC;
			if (ebit < BITS_PER_LONG) {
				void *small = (void *)((1UL << ebit) | RADIX_TREE_EXCEPTIONAL_ENTRY);
				radix_tree_iter_replace(root, &iter, slot, small);
				return (int)(id + bit);
			}
			bitmap = take_spare();
			if (!bitmap)
				return -EAGAIN;
			__set_bit(bit, bitmap->bitmap);
			radix_tree_iter_replace(root, &iter, slot, bitmap);
		}
		return (int)(id + bit);
	}
}

/* Free id (known to be allocated) with the lock held; false if it was not. */
static bool ida_remove(struct ida *ida, int id)
{
	struct radix_tree_root *root = &ida->ida_rt;
	struct radix_tree_node *node = NULL;
	void __rcu **slot = NULL;
	struct radix_tree_iter iter;
	unsigned long index = (unsigned)id / IDA_BITMAP_BITS;
	unsigned offset = (unsigned)id % IDA_BITMAP_BITS;
	struct ida_bitmap *bitmap;

	bitmap = (struct ida_bitmap *)__radix_tree_lookup(root, index, &node, &slot);
	if (!bitmap)
		return false;
	iter.index = index;
	iter.node = node;
	iter.shift = node ? node->shift : 0;

	if (radix_tree_exception(bitmap)) {
		unsigned long btmp = (unsigned long)bitmap;
		offset += RADIX_TREE_EXCEPTIONAL_SHIFT;
		if (offset >= BITS_PER_LONG || !(btmp & (1UL << offset)))
			return false;
		btmp &= ~(1UL << offset);
		if (btmp == RADIX_TREE_EXCEPTIONAL_ENTRY) {
			radix_tree_delete(root, index);
		} else {
			rcu_assign_pointer(*slot, (void *)btmp);
			radix_tree_iter_tag_set(root, &iter, IDR_FREE);
		}
	} else {
		if (!test_bit(offset, bitmap->bitmap))
			return false;
		__clear_bit(offset, bitmap->bitmap);
		radix_tree_iter_tag_set(root, &iter, IDR_FREE);
		if (bitmap_empty(bitmap->bitmap, IDA_BITMAP_BITS)) {
			kfree(bitmap);
			radix_tree_delete(root, index);
		}
	}
	return true;
}

extern "C" int ida_alloc_range(struct ida *ida, int min, int max, gfp_t gfp)
{
	unsigned long flags;
	int id;

	if (min < 0)
		return -ENOSPC;
	if (max < 0)
		max = INT_MAX;

again:
	spin_lock_irqsave(&ida->ida_rt.xa_lock, flags);
	id = ida_get_new_above(ida, min);
	if (id > max) {
		ida_remove(ida, id);
		id = -ENOSPC;
	}
	spin_unlock_irqrestore(&ida->ida_rt.xa_lock, flags);

	if (unlikely(id == -EAGAIN || id == -ENOMEM)) {
		/*
		 * A node shortage must be cured by this preload: retrying
		 * after a failed one would only fail again, for ever.
		 */
		if (id == -ENOMEM && __radix_tree_preload(gfp, IDA_PRELOAD_SIZE))
			return -ENOMEM;
		if (!ida_pre_get(ida, gfp))
			return -ENOMEM;
		goto again;
	}
	return id;
}
EXPORT_SYMBOL(ida_alloc_range);

extern "C" void ida_free(struct ida *ida, unsigned int id)
{
	unsigned long flags;
	bool freed;

	BUG_ON((int)id < 0);
	spin_lock_irqsave(&ida->ida_rt.xa_lock, flags);
	freed = ida_remove(ida, (int)id);
	spin_unlock_irqrestore(&ida->ida_rt.xa_lock, flags);
	WARN(!freed, "ida_free called for id=%d which is not allocated.\n", id);
}
EXPORT_SYMBOL(ida_free);

extern "C" void ida_destroy(struct ida *ida)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	unsigned long flags;

	spin_lock_irqsave(&ida->ida_rt.xa_lock, flags);
	radix_tree_for_each_slot(slot, &ida->ida_rt, &iter, 0) {
		void *bitmap = rcu_dereference_raw(*slot);
		if (!radix_tree_exception(bitmap))
			kfree(bitmap);
		radix_tree_iter_delete(&ida->ida_rt, &iter, slot);
	}
	spin_unlock_irqrestore(&ida->ida_rt.xa_lock, flags);
}
EXPORT_SYMBOL(ida_destroy);
