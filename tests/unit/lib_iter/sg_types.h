// Scatterlist records and entry points as the tests see them (the kernel
// header pulls in names that clash with the host's).
#ifndef LIB_ITER_SG_TYPES_H
#define LIB_ITER_SG_TYPES_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>

#include "kconsts.h"

struct page;
struct scatterlist {
	unsigned long page_link;
	unsigned int offset;
	unsigned int length;
	alignas(8) uint64_t dma_address;
	unsigned int dma_length;
};
static_assert(sizeof(scatterlist) == 32);
struct sg_table {
	scatterlist *sgl;
	unsigned int nents, orig_nents;
};
struct sg_page_iter {
	scatterlist *sg;
	unsigned int sg_pgoffset, __nents;
	int __pg_advance;
};
struct sg_mapping_iter {
	page *pg;
	void *addr;
	size_t length, consumed;
	sg_page_iter piter;
	unsigned int __offset, __remaining, __flags;
};
constexpr unsigned SG_MITER_ATOMIC = 1, SG_MITER_TO_SG = 2, SG_MITER_FROM_SG = 4;
constexpr unsigned kGfpKernel = GFP_KERNEL, kGfpAtomic = GFP_ATOMIC;

typedef scatterlist *(sg_alloc_fn)(unsigned int, unsigned int);
typedef void(sg_free_fn)(scatterlist *, unsigned int);
#endif

extern "C" {
void sg_init_table(scatterlist *sgl, unsigned int nents);
void sg_init_one(scatterlist *sg, const void *buf, unsigned int buflen);
scatterlist *sg_next(scatterlist *sg);
int sg_nents(scatterlist *sg);
int sg_nents_for_len(scatterlist *sg, uint64_t len);
scatterlist *sg_last(scatterlist *s, unsigned int nents);
int __sg_alloc_table(sg_table *table, unsigned int nents, unsigned int max_ents,
		     scatterlist *first_chunk, unsigned int gfp, sg_alloc_fn *alloc_fn);
int sg_alloc_table(sg_table *table, unsigned int nents, unsigned int gfp);
void __sg_free_table(sg_table *table, unsigned int max_ents, bool skip_first_chunk,
		     sg_free_fn *free_fn);
void sg_free_table(sg_table *table);
int __sg_alloc_table_from_pages(sg_table *sgt, page **pages, unsigned int n_pages,
				unsigned int offset, unsigned long size, unsigned int max_segment,
				unsigned int gfp);
void sg_miter_start(sg_mapping_iter *miter, scatterlist *sgl, unsigned int nents,
		    unsigned int flags);
bool sg_miter_skip(sg_mapping_iter *miter, long offset);
bool sg_miter_next(sg_mapping_iter *miter);
void sg_miter_stop(sg_mapping_iter *miter);
size_t sg_copy_buffer(scatterlist *sgl, unsigned int nents, void *buf, size_t buflen, long skip,
		      bool to_buffer);
size_t sg_copy_from_buffer(scatterlist *sgl, unsigned int nents, const void *buf, size_t buflen);
size_t sg_copy_to_buffer(scatterlist *sgl, unsigned int nents, void *buf, size_t buflen);
size_t sg_pcopy_from_buffer(scatterlist *sgl, unsigned int nents, const void *buf, size_t buflen,
			    long skip);
size_t sg_pcopy_to_buffer(scatterlist *sgl, unsigned int nents, void *buf, size_t buflen,
			  long skip);
size_t sg_zero_buffer(scatterlist *sgl, unsigned int nents, size_t buflen, long skip);
scatterlist *sgl_alloc_order(unsigned long long length, unsigned int order, bool chainable,
			     unsigned int gfp, unsigned int *nent_p);
void sgl_free_order(scatterlist *sgl, int order);
int sg_split(scatterlist *in, int in_mapped_nents, long skip, int nb_splits,
	     const size_t *split_sizes, scatterlist **out, int *out_mapped_nents, unsigned int gfp);
int sg_alloc_table_chained(sg_table *table, int nents, scatterlist *first_chunk);
void sg_free_table_chained(sg_table *table, bool first_chunk);
int sg_pool_init(void);
void sg_pool_exit(void);
void kfree(const void *p);
}

#ifndef NORVA_VIEW_CHECK
inline page *sg_page_of(const scatterlist *sg) { return (page *)(sg->page_link & ~3ul); }
inline bool sg_is_chain(const scatterlist *sg) { return sg->page_link & 1; }
inline bool sg_is_last(const scatterlist *sg) { return sg->page_link & 2; }
#endif

#endif
