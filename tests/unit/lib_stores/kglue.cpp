// Kernel-side glue of the store tests: the layouts the tests declare, and
// the kernel's inline walk loops run for them.
#include <norva/idr.h>
#include <norva/stddef.h>

static_assert(sizeof(struct radix_tree_root) == 12 && offsetof(struct radix_tree_root, rnode) == 8);
static_assert(offsetof(struct radix_tree_node, slots) == 20 && offsetof(struct radix_tree_node, tags) == 276);
static_assert(sizeof(struct radix_tree_iter) == 20 && sizeof(struct idr) == 20);

extern "C" size_t t_walk(const struct radix_tree_root *root, unsigned long start, unsigned flags,
			 unsigned resume_every, unsigned long *indices, void **entries, size_t max)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	size_t n = 0, steps = 0;

	for (slot = radix_tree_iter_init(&iter, start); slot || (slot = radix_tree_next_chunk(root, &iter, flags));
	     slot = radix_tree_next_slot(slot, &iter, flags)) {
		if (n == max)
			break;
		indices[n] = iter.index;
		entries[n++] = *slot;
		if (resume_every && ++steps % resume_every == 0)
			slot = radix_tree_iter_resume(slot, &iter);
	}
	return n;
}

extern "C" void t_delete_all(struct radix_tree_root *root)
{
	struct radix_tree_iter iter;
	void __rcu **slot;

	radix_tree_for_each_slot(slot, root, &iter, 0)
		radix_tree_iter_delete(root, &iter, slot);
}

extern "C" void __rcu **t_next_slot(void __rcu **slot, struct radix_tree_iter *iter, unsigned flags)
{
	return radix_tree_next_slot(slot, iter, flags);
}

/* Replace the retry entries a split left in first..last with value(index). */
extern "C" void t_fill_split(struct radix_tree_root *root, unsigned long first, unsigned long last,
			     void *(*value)(unsigned long index))
{
	struct radix_tree_iter iter;
	void __rcu **slot;

	radix_tree_for_each_slot(slot, root, &iter, first) {
		if (iter.index > last)
			break;
		if (*slot == RADIX_TREE_RETRY)
			radix_tree_iter_replace(root, &iter, slot, value(iter.index));
	}
}

/* Every index of indices looked up, in a loop of kernel code as an owner's,
 * with the lookup inlined into it; the number found. */
extern "C" size_t t_radix_lookup_each(const struct radix_tree_root *root, const unsigned long *indices, size_t n)
{
	size_t found = 0;

	for (size_t i = 0; i < n; i++)
		found += radix_tree_lookup(root, indices[i]) != NULL;
	return found;
}
