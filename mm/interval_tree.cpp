// SPDX-License-Identifier: GPL-2.0
/*
 * Interval trees of mappings by page offset: a file's mappings (keyed by
 * each VMA's own range) and an anon_vma's chain links (keyed by the range
 * of the link's VMA). Both are red-black trees with a cached leftmost node,
 * each node augmented with the largest last offset in its subtree, so a
 * query skips every subtree that ends before the range it asks for.
 * The trees have no lock of their own: see the callers.
 */
#include <norva/export.h>
#include <norva/mm.h>
#include <norva/rbtree_augmented.h>
#include <norva/rmap.h>

namespace {

/* Node access of a VMA in its file's tree. */
struct vma_keys {
	using node_t = struct vm_area_struct;
	static struct rb_node *rb(node_t *n) { return &n->shared.rb; }
	static node_t *of(struct rb_node *rb) { return rb_entry(rb, node_t, shared.rb); }
	static unsigned long start(node_t *n) { return n->vm_pgoff; }
	static unsigned long last(node_t *n) { return n->vm_pgoff + vma_pages(n) - 1; }
	static unsigned long &subtree_last(node_t *n) { return n->shared.rb_subtree_last; }
};

/* Node access of a chain link in its anon_vma's tree: its VMA's range. */
struct avc_keys {
	using node_t = struct anon_vma_chain;
	static struct rb_node *rb(node_t *n) { return &n->rb; }
	static node_t *of(struct rb_node *rb) { return rb_entry(rb, node_t, rb); }
	static unsigned long start(node_t *n) { return n->vma->vm_pgoff; }
	static unsigned long last(node_t *n) { return n->vma->vm_pgoff + vma_pages(n->vma) - 1; }
	static unsigned long &subtree_last(node_t *n) { return n->rb_subtree_last; }
};

template <typename K> struct itree {
	using node_t = typename K::node_t;

	/* The node's own last offset or its children's largest, whichever is greater. */
	static unsigned long compute(node_t *n)
	{
		unsigned long max = K::last(n);
		struct rb_node *rb = K::rb(n);

		if (rb->rb_left && K::subtree_last(K::of(rb->rb_left)) > max)
			max = K::subtree_last(K::of(rb->rb_left));
		if (rb->rb_right && K::subtree_last(K::of(rb->rb_right)) > max)
			max = K::subtree_last(K::of(rb->rb_right));
		return max;
	}

	static void propagate(struct rb_node *rb, struct rb_node *stop)
	{
		while (rb != stop) {
			node_t *n = K::of(rb);
			unsigned long max = compute(n);

			if (K::subtree_last(n) == max)
				break;
			K::subtree_last(n) = max;
			rb = rb_parent(rb);
		}
	}

	static void copy(struct rb_node *rb_old, struct rb_node *rb_new)
	{
		K::subtree_last(K::of(rb_new)) = K::subtree_last(K::of(rb_old));
	}

	static void rotate(struct rb_node *rb_old, struct rb_node *rb_new)
	{
		node_t *old = K::of(rb_old);

		K::subtree_last(K::of(rb_new)) = K::subtree_last(old);
		K::subtree_last(old) = compute(old);
	}

	static constexpr struct rb_augment_callbacks callbacks = { propagate, copy, rotate };

	static void insert(node_t *node, struct rb_root_cached *root)
	{
		struct rb_node **link = &root->rb_root.rb_node, *parent = NULL;
		unsigned long start = K::start(node), last = K::last(node);
		bool leftmost = true;

		while (*link) {
			parent = *link;
			node_t *n = K::of(parent);
			if (K::subtree_last(n) < last)
				K::subtree_last(n) = last;
			if (start < K::start(n)) {
				link = &parent->rb_left;
			} else {
				link = &parent->rb_right;
				leftmost = false;
			}
		}
		K::subtree_last(node) = last;
		rb_link_node(K::rb(node), parent, link);
		rb_insert_augmented_cached(K::rb(node), root, leftmost, &callbacks);
	}

	static void remove(node_t *node, struct rb_root_cached *root)
	{
		rb_erase_augmented_cached(K::rb(node), root, &callbacks);
	}

	/* The first node of the subtree at n that overlaps [start, last]. */
	static node_t *subtree_search(node_t *n, unsigned long start, unsigned long last)
	{
		for (;;) {
			struct rb_node *rb = K::rb(n);

			if (rb->rb_left && K::subtree_last(K::of(rb->rb_left)) >= start) {
				n = K::of(rb->rb_left);
				continue;
			}
			if (K::start(n) > last)
				return NULL;
			if (K::last(n) >= start)
				return n;
			if (!rb->rb_right || K::subtree_last(K::of(rb->rb_right)) < start)
				return NULL;
			n = K::of(rb->rb_right);
		}
	}

	static node_t *iter_first(struct rb_root_cached *root, unsigned long start,
				  unsigned long last)
	{
		if (!root->rb_root.rb_node)
			return NULL;
		node_t *top = K::of(root->rb_root.rb_node);
		if (K::subtree_last(top) < start)
			return NULL;
		if (K::start(K::of(root->rb_leftmost)) > last)
			return NULL;
		return subtree_search(top, start, last);
	}

	static node_t *iter_next(node_t *n, unsigned long start, unsigned long last)
	{
		struct rb_node *rb = K::rb(n)->rb_right, *prev;

		for (;;) {
			if (rb && K::subtree_last(K::of(rb)) >= start)
				return subtree_search(K::of(rb), start, last);
			/* Climb until arriving from a left child. */
			do {
				rb = K::rb(n);
				prev = rb;
				rb = rb_parent(rb);
				if (!rb)
					return NULL;
				n = K::of(rb);
			} while (prev == rb->rb_right);
			if (K::start(n) > last)
				return NULL;
			if (K::last(n) >= start)
				return n;
			rb = rb->rb_right;
		}
	}
};

using vma_tree = itree<vma_keys>;
using avc_tree = itree<avc_keys>;

} /* namespace */

extern "C" {

void vma_interval_tree_insert(struct vm_area_struct *node, struct rb_root_cached *root)
{
	vma_tree::insert(node, root);
}

/*
 * Links node directly after prev in tree order (a child's VMA after its
 * parent's at fork): as prev's right child, or as the left child of the
 * first node of prev's right subtree. The leftmost node stays the same.
 */
void vma_interval_tree_insert_after(struct vm_area_struct *node, struct vm_area_struct *prev,
				    struct rb_root_cached *root)
{
	struct rb_node **link;
	struct vm_area_struct *parent;
	unsigned long last = vma_keys::last(node);

	if (!prev->shared.rb.rb_right) {
		parent = prev;
		link = &prev->shared.rb.rb_right;
	} else {
		parent = vma_keys::of(prev->shared.rb.rb_right);
		if (parent->shared.rb_subtree_last < last)
			parent->shared.rb_subtree_last = last;
		while (parent->shared.rb.rb_left) {
			parent = vma_keys::of(parent->shared.rb.rb_left);
			if (parent->shared.rb_subtree_last < last)
				parent->shared.rb_subtree_last = last;
		}
		link = &parent->shared.rb.rb_left;
	}
	node->shared.rb_subtree_last = last;
	rb_link_node(&node->shared.rb, &parent->shared.rb, link);
	rb_insert_augmented(&node->shared.rb, &root->rb_root, &vma_tree::callbacks);
}

void vma_interval_tree_remove(struct vm_area_struct *node, struct rb_root_cached *root)
{
	vma_tree::remove(node, root);
}

struct vm_area_struct *vma_interval_tree_iter_first(struct rb_root_cached *root,
						    unsigned long start, unsigned long last)
{
	return vma_tree::iter_first(root, start, last);
}

struct vm_area_struct *vma_interval_tree_iter_next(struct vm_area_struct *node,
						   unsigned long start, unsigned long last)
{
	return vma_tree::iter_next(node, start, last);
}

void anon_vma_interval_tree_insert(struct anon_vma_chain *node, struct rb_root_cached *root)
{
	avc_tree::insert(node, root);
}

void anon_vma_interval_tree_remove(struct anon_vma_chain *node, struct rb_root_cached *root)
{
	avc_tree::remove(node, root);
}

struct anon_vma_chain *anon_vma_interval_tree_iter_first(struct rb_root_cached *root,
							 unsigned long start, unsigned long last)
{
	return avc_tree::iter_first(root, start, last);
}

struct anon_vma_chain *anon_vma_interval_tree_iter_next(struct anon_vma_chain *node,
							unsigned long start, unsigned long last)
{
	return avc_tree::iter_next(node, start, last);
}

} /* extern "C" */
