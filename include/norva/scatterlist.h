/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Scatterlists: buffers made of page fragments {page, offset, length} for
 * DMA engines, crypto and storage. Long lists are chained arrays: bit 0 of
 * page_link marks a link to the next array, bit 1 the last fragment.
 * Lists and tables belong to one user at a time and are not locked.
 */
#ifndef _NORVA_SCATTERLIST_H
#define _NORVA_SCATTERLIST_H

#include <norva/bug.h>
#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/types.h>

struct scatterlist {
	unsigned long page_link; /* page pointer | chain mark (bit 0) | end mark (bit 1) */
	unsigned int offset;     /* in the page; may exceed a page */
	unsigned int length;
	dma_addr_t dma_address;  /* set by the DMA mapping layer */
	unsigned int dma_length;
};
static_assert(sizeof(struct scatterlist) == 32);

struct sg_table {
	struct scatterlist *sgl; /* the first entry */
	unsigned int nents;      /* mapped entries */
	unsigned int orig_nents; /* fragments allocated (links not counted) */
};

#define SG_CHAIN 0x01UL
#define SG_END 0x02UL
/* Entries of one page-sized array. */
#define SG_MAX_SINGLE_ALLOC (PAGE_SIZE / sizeof(struct scatterlist))
/* The largest segment a table built from pages gets by default. */
#define SG_MAX_SEGMENT 0xFFFFF000u

#define sg_is_chain(sg) ((sg)->page_link & SG_CHAIN)
#define sg_is_last(sg) ((sg)->page_link & SG_END)
#define sg_chain_ptr(sg) ((struct scatterlist *)((sg)->page_link & ~(SG_CHAIN | SG_END)))
#define sg_dma_address(sg) ((sg)->dma_address)
#define sg_dma_len(sg) ((sg)->dma_length)

/* Stores a page whose low two bits are clear (BUG otherwise), keeping the marks. */
static inline void sg_assign_page(struct scatterlist *sg, struct page *page)
{
	unsigned long page_link = sg->page_link & (SG_CHAIN | SG_END);
	BUG_ON((unsigned long)page & (SG_CHAIN | SG_END));
	sg->page_link = page_link | (unsigned long)page;
}

static inline void sg_set_page(struct scatterlist *sg, struct page *page, unsigned int len,
			       unsigned int offset)
{
	sg_assign_page(sg, page);
	sg->offset = offset;
	sg->length = len;
}

static inline struct page *sg_page(struct scatterlist *sg)
{
	return (struct page *)(sg->page_link & ~(SG_CHAIN | SG_END));
}

/* A fragment of a kernel buffer in the linear map. */
static inline void sg_set_buf(struct scatterlist *sg, const void *buf, unsigned int buflen)
{
	sg_set_page(sg, virt_to_page(buf), buflen, offset_in_page(buf));
}

/* Turns prv[prv_nents - 1] into a link to sgl. */
static inline void sg_chain(struct scatterlist *prv, unsigned int prv_nents,
			    struct scatterlist *sgl)
{
	prv[prv_nents - 1].offset = 0;
	prv[prv_nents - 1].length = 0;
	prv[prv_nents - 1].page_link = ((unsigned long)sgl | SG_CHAIN) & ~SG_END;
}

static inline void sg_mark_end(struct scatterlist *sg)
{
	sg->page_link |= SG_END;
	sg->page_link &= ~SG_CHAIN;
}

static inline void sg_unmark_end(struct scatterlist *sg) { sg->page_link &= ~SG_END; }

static inline void sg_init_marker(struct scatterlist *sgl, unsigned int nents)
{
	sg_mark_end(&sgl[nents - 1]);
}

static inline phys_addr_t sg_phys(struct scatterlist *sg)
{
	return page_to_phys(sg_page(sg)) + sg->offset;
}

static inline void *sg_virt(struct scatterlist *sg)
{
	return (char *)page_address(sg_page(sg)) + sg->offset;
}

typedef struct scatterlist *(sg_alloc_fn)(unsigned int nents, gfp_t gfp_mask);
typedef void(sg_free_fn)(struct scatterlist *sgl, unsigned int nents);

/* Page iteration over a list. */
struct sg_page_iter {
	struct scatterlist *sg;    /* current entry */
	unsigned int sg_pgoffset;  /* page index within the entry */
	unsigned int __nents;      /* entries left */
	int __pg_advance;          /* pages to step on the next call */
};

static inline struct page *sg_page_iter_page(struct sg_page_iter *piter)
{
	return sg_page(piter->sg) + piter->sg_pgoffset;
}

#define SG_MITER_ATOMIC (1 << 0)   /* atomic mappings: no sleeping while mapped */
#define SG_MITER_TO_SG (1 << 1)    /* data is written into the list */
#define SG_MITER_FROM_SG (1 << 2)  /* data is read from the list */

struct sg_mapping_iter {
	struct page *page;  /* current page */
	void *addr;         /* its mapping plus the offset */
	size_t length;      /* bytes at addr */
	size_t consumed;    /* bytes the user took (<= length) */
	struct sg_page_iter piter;
	unsigned int __offset;
	unsigned int __remaining;
	unsigned int __flags;
};

__BEGIN_DECLS

void sg_init_table(struct scatterlist *sgl, unsigned int nents);
void sg_init_one(struct scatterlist *sg, const void *buf, unsigned int buflen);
struct scatterlist *sg_next(struct scatterlist *sg);
int sg_nents(struct scatterlist *sg);
int sg_nents_for_len(struct scatterlist *sg, u64 len);
struct scatterlist *sg_last(struct scatterlist *s, unsigned int nents);

[[nodiscard]] int __sg_alloc_table(struct sg_table *table, unsigned int nents,
				   unsigned int max_ents, struct scatterlist *first_chunk,
				   gfp_t gfp_mask, sg_alloc_fn *alloc_fn);
[[nodiscard]] int sg_alloc_table(struct sg_table *table, unsigned int nents, gfp_t gfp_mask);
void __sg_free_table(struct sg_table *table, unsigned int max_ents, bool skip_first_chunk,
		     sg_free_fn *free_fn);
void sg_free_table(struct sg_table *table);
[[nodiscard]] int __sg_alloc_table_from_pages(struct sg_table *sgt, struct page **pages,
					      unsigned int n_pages, unsigned int offset,
					      unsigned long size, unsigned int max_segment,
					      gfp_t gfp_mask);
[[nodiscard]] int sg_alloc_table_from_pages(struct sg_table *sgt, struct page **pages,
					    unsigned int n_pages, unsigned int offset,
					    unsigned long size, gfp_t gfp_mask);

void __sg_page_iter_start(struct sg_page_iter *piter, struct scatterlist *sglist,
			  unsigned int nents, unsigned long pgoffset);
bool __sg_page_iter_next(struct sg_page_iter *piter);

void sg_miter_start(struct sg_mapping_iter *miter, struct scatterlist *sgl, unsigned int nents,
		    unsigned int flags);
bool sg_miter_skip(struct sg_mapping_iter *miter, off_t offset);
bool sg_miter_next(struct sg_mapping_iter *miter);
void sg_miter_stop(struct sg_mapping_iter *miter);

size_t sg_copy_buffer(struct scatterlist *sgl, unsigned int nents, void *buf, size_t buflen,
		      off_t skip, bool to_buffer);
size_t sg_copy_from_buffer(struct scatterlist *sgl, unsigned int nents, const void *buf,
			   size_t buflen);
size_t sg_copy_to_buffer(struct scatterlist *sgl, unsigned int nents, void *buf, size_t buflen);
size_t sg_pcopy_from_buffer(struct scatterlist *sgl, unsigned int nents, const void *buf,
			    size_t buflen, off_t skip);
size_t sg_pcopy_to_buffer(struct scatterlist *sgl, unsigned int nents, void *buf, size_t buflen,
			  off_t skip);
size_t sg_zero_buffer(struct scatterlist *sgl, unsigned int nents, size_t buflen, off_t skip);

/* Lists of fresh pages. */
struct scatterlist *sgl_alloc_order(unsigned long long length, unsigned int order,
				    bool chainable, gfp_t gfp, unsigned int *nent_p);
struct scatterlist *sgl_alloc(unsigned long long length, gfp_t gfp, unsigned int *nent_p);
void sgl_free_n_order(struct scatterlist *sgl, int nents, int order);
void sgl_free_order(struct scatterlist *sgl, int order);
void sgl_free(struct scatterlist *sgl);

/* Splitting a list into lists of given byte sizes: 0, -ENOMEM or -EINVAL. */
[[nodiscard]] int sg_split(struct scatterlist *in, const int in_mapped_nents, const off_t skip,
			   const int nb_splits, const size_t *split_sizes,
			   struct scatterlist **out, int *out_mapped_nents, gfp_t gfp_mask);

/* Chained tables from the preallocated pools (usable in atomic context). */
#define SG_CHUNK_SIZE 128
[[nodiscard]] int sg_alloc_table_chained(struct sg_table *table, int nents,
					 struct scatterlist *first_chunk);
void sg_free_table_chained(struct sg_table *table, bool first_chunk);

__END_DECLS

#define for_each_sg(sglist, sg, nr, __i) \
	for (__i = 0, sg = (sglist); __i < (nr); __i++, sg = sg_next(sg))

#define for_each_sg_page(sglist, piter, nents, pgoffset)                    \
	for (__sg_page_iter_start((piter), (sglist), (nents), (pgoffset)); \
	     __sg_page_iter_next(piter);)

#endif /* _NORVA_SCATTERLIST_H */
