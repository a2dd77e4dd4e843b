// Declarations of the radix tree, IDR and IDA under test, written out here
// because the tests cannot include the kernel's headers; kglue.cpp pins the
// layouts with static_assert and runs the kernel's inline walk loops, and
// view_check.cpp compiles the prototypes after the kernel's own headers, so
// one that differs from the kernel's does not build.
#ifndef NORVA_TESTS_LIB_STORES_H
#define NORVA_TESTS_LIB_STORES_H

typedef unsigned int gfp_t;

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>

#include "kconsts.h"

/* The root flags and entry encodings are the kernel's (kconsts.h). */
#define RADIX_TREE_RETRY ((void *)RADIX_TREE_INTERNAL_NODE)

struct list_head { list_head *next, *prev; };
struct radix_tree_root;
struct radix_tree_node {
	unsigned char shift, offset, count, exceptional;
	radix_tree_node *parent;
	radix_tree_root *root;
	list_head private_list;
	void *slots[64];
	unsigned long tags[3][2];
};
struct radix_tree_root {
	unsigned int xa_lock;
	gfp_t gfp_mask;
	void *rnode;
};
struct radix_tree_iter {
	unsigned long index, next_index, tags;
	radix_tree_node *node;
	unsigned int shift;
};
struct idr {
	radix_tree_root idr_rt;
	unsigned int idr_base, idr_next;
};
struct ida {
	radix_tree_root ida_rt;
};

#endif

extern "C" {
int radix_tree_preload(gfp_t gfp);
int radix_tree_maybe_preload_order(gfp_t gfp, int order);
int __radix_tree_insert(radix_tree_root *root, unsigned long index, unsigned order, void *item);
void *__radix_tree_lookup(const radix_tree_root *root, unsigned long index, radix_tree_node **nodep, void ***slotp);
void *radix_tree_lookup(const radix_tree_root *root, unsigned long index);
void *radix_tree_delete_item(radix_tree_root *root, unsigned long index, void *item);
void *radix_tree_delete(radix_tree_root *root, unsigned long index);
void *radix_tree_tag_set(radix_tree_root *root, unsigned long index, unsigned tag);
void *radix_tree_tag_clear(radix_tree_root *root, unsigned long index, unsigned tag);
int radix_tree_tag_get(const radix_tree_root *root, unsigned long index, unsigned tag);
int radix_tree_tagged(const radix_tree_root *root, unsigned tag);
unsigned radix_tree_gang_lookup(const radix_tree_root *root, void **results, unsigned long first, unsigned max);
unsigned radix_tree_gang_lookup_slot(const radix_tree_root *root, void ***results, unsigned long *indices,
				     unsigned long first, unsigned max);
unsigned radix_tree_gang_lookup_tag(const radix_tree_root *root, void **results, unsigned long first,
				    unsigned max, unsigned tag);
int radix_tree_join(radix_tree_root *root, unsigned long index, unsigned order, void *item);
void **radix_tree_next_chunk(const radix_tree_root *root, radix_tree_iter *iter, unsigned flags);
void **idr_get_free(radix_tree_root *root, radix_tree_iter *iter, gfp_t gfp, unsigned long max);
void radix_tree_init(void);
int radix_tree_cpu_dead(unsigned cpu);

int idr_alloc(idr *idr, void *ptr, int start, int end, gfp_t gfp);
int idr_alloc_cyclic(idr *idr, void *ptr, int start, int end, gfp_t gfp);
void *idr_remove(idr *idr, unsigned long id);
void *idr_find(const idr *idr, unsigned long id);
void *idr_replace(idr *idr, void *ptr, unsigned long id);
int idr_for_each(const idr *idr, int (*fn)(int id, void *p, void *data), void *data);
void *idr_get_next(idr *idr, int *nextid);
void idr_destroy(idr *idr);
int ida_alloc_range(ida *ida, int min, int max, gfp_t gfp);
void ida_free(ida *ida, unsigned id);
void ida_destroy(ida *ida);
int ida_pre_get(ida *ida, gfp_t gfp);

// kglue.cpp: the kernel's inline walks, recording (index, entry) pairs.
// flags as for radix_tree_next_chunk; every resume_every-th step resumes.
size_t t_walk(const radix_tree_root *root, unsigned long start, unsigned flags, unsigned resume_every,
	      unsigned long *indices, void **entries, size_t max);
void t_delete_all(radix_tree_root *root);
void **t_next_slot(void **slot, radix_tree_iter *iter, unsigned flags);
void t_fill_split(radix_tree_root *root, unsigned long first, unsigned long last, void *(*value)(unsigned long));
int radix_tree_split_preload(unsigned old_order, unsigned new_order, gfp_t gfp);
int radix_tree_split(radix_tree_root *root, unsigned long index, unsigned new_order);

void host_rcu_grace_period();
long host_rcu_pending();
extern void (*host_rcu_on_queue)(void);
void host_kmalloc_fail(int skip, int n);
long host_kmalloc_live();
}

#ifndef NORVA_VIEW_CHECK
inline int radix_tree_insert(radix_tree_root *root, unsigned long index, void *item)
{
	return __radix_tree_insert(root, index, 0, item);
}
inline bool is_internal(const void *p) { return ((uintptr_t)p & 3) == 1; }
inline radix_tree_root radix_root(gfp_t gfp) { return radix_tree_root{0, gfp, nullptr}; }

class StoreTest : public ::testing::Test {
protected:
	static void SetUpTestSuite();
	void SetUp() override;
	void TearDown() override;
	long live_before = 0;
};

#endif

#endif
