/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Integer-ID allocators on an IDR-mode radix tree (tag 0 marks free slots).
 * The IDR maps each allocated ID to a pointer and is serialised by its
 * caller; the IDA hands out bare IDs, 1,024 per tree slot, under its own
 * lock.
 */
#ifndef _NORVA_IDR_H
#define _NORVA_IDR_H

#include <norva/radix-tree.h>

#define IDR_FREE 0
/* The root flags of an IDR: IDR mode, everything free. */
#define IDR_RT_MARKER (ROOT_IS_IDR | (gfp_t)(1u << (ROOT_TAG_SHIFT + IDR_FREE)))

struct idr {
	struct radix_tree_root idr_rt;
	unsigned int idr_base;
	unsigned int idr_next;
};

#define IDR_INIT_BASE(name, base) { \
	.idr_rt = RADIX_TREE_INIT(name, IDR_RT_MARKER), \
	.idr_base = (base), \
	.idr_next = 0, \
}
#define IDR_INIT(name) IDR_INIT_BASE(name, 0)
#define DEFINE_IDR(name) struct idr name = IDR_INIT(name)

static inline void idr_init_base(struct idr *idr, int base)
{
	INIT_RADIX_TREE(&idr->idr_rt, IDR_RT_MARKER);
	idr->idr_base = (unsigned)base;
	idr->idr_next = 0;
}

static inline void idr_init(struct idr *idr) { idr_init_base(idr, 0); }

static inline bool idr_is_empty(const struct idr *idr)
{
	return radix_tree_empty(&idr->idr_rt) && radix_tree_tagged(&idr->idr_rt, IDR_FREE);
}

/* The ID where the next cyclic allocation starts. */
static inline unsigned int idr_get_cursor(const struct idr *idr) { return READ_ONCE(idr->idr_next); }
static inline void idr_set_cursor(struct idr *idr, unsigned int val) { WRITE_ONCE(idr->idr_next, val); }

/* A block of 1,024 IDs of an IDA. */
#define IDA_CHUNK_SIZE 128
#define IDA_BITMAP_LONGS (IDA_CHUNK_SIZE / sizeof(long))
#define IDA_BITMAP_BITS (IDA_BITMAP_LONGS * sizeof(long) * 8)

struct ida_bitmap {
	unsigned long bitmap[IDA_BITMAP_LONGS];
};

struct ida {
	struct radix_tree_root ida_rt;
};

#define IDA_INIT(name) { .ida_rt = RADIX_TREE_INIT(name, IDR_RT_MARKER | GFP_NOWAIT) }
#define DEFINE_IDA(name) struct ida name = IDA_INIT(name)

static inline void ida_init(struct ida *ida) { INIT_RADIX_TREE(&ida->ida_rt, IDR_RT_MARKER | GFP_NOWAIT); }

static inline bool ida_is_empty(const struct ida *ida) { return radix_tree_empty(&ida->ida_rt); }

__BEGIN_DECLS
int idr_alloc_u32(struct idr *idr, void *ptr, u32 *nextid, unsigned long max, gfp_t gfp);
int idr_alloc(struct idr *idr, void *ptr, int start, int end, gfp_t gfp);
int idr_alloc_cyclic(struct idr *idr, void *ptr, int start, int end, gfp_t gfp);
void *idr_remove(struct idr *idr, unsigned long id);
void *idr_find(const struct idr *idr, unsigned long id);
void *idr_replace(struct idr *idr, void *ptr, unsigned long id);
int idr_for_each(const struct idr *idr, int (*fn)(int id, void *p, void *data), void *data);
void *idr_get_next(struct idr *idr, int *nextid);
void *idr_get_next_ul(struct idr *idr, unsigned long *nextid);
void idr_destroy(struct idr *idr);

/* min < 0: -ENOSPC; max < 0: up to INT_MAX. */
int ida_alloc_range(struct ida *ida, int min, int max, gfp_t gfp);
void ida_free(struct ida *ida, unsigned int id);
void ida_destroy(struct ida *ida);
int ida_pre_get(struct ida *ida, gfp_t gfp);
__END_DECLS

static inline int ida_alloc(struct ida *ida, gfp_t gfp) { return ida_alloc_range(ida, 0, -1, gfp); }
static inline int ida_alloc_min(struct ida *ida, int min, gfp_t gfp)
{
	return ida_alloc_range(ida, min, -1, gfp);
}
static inline int ida_alloc_max(struct ida *ida, int max, gfp_t gfp)
{
	return ida_alloc_range(ida, 0, max, gfp);
}

#endif /* _NORVA_IDR_H */
