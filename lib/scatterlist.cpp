// SPDX-License-Identifier: GPL-2.0
/*
 * Scatterlists: walking chained lists, allocating and freeing chained
 * tables (arrays of 128 entries whose last slot links to the next array),
 * tables built from page arrays, the page and mapping iterators, and
 * copies between a list and a linear buffer.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/highmem.h>
#include <norva/kernel.h>
#include <norva/scatterlist.h>
#include <norva/slab.h>
#include <norva/string.h>

extern "C" struct scatterlist *sg_next(struct scatterlist *sg)
{
	if (sg_is_last(sg))
		return nullptr;
	sg++;
	if (unlikely(sg_is_chain(sg)))
		sg = sg_chain_ptr(sg);
	return sg;
}
EXPORT_SYMBOL(sg_next);

extern "C" int sg_nents(struct scatterlist *sg)
{
	int nents;
	for (nents = 0; sg; sg = sg_next(sg))
		nents++;
	return nents;
}
EXPORT_SYMBOL(sg_nents);

extern "C" int sg_nents_for_len(struct scatterlist *sg, u64 len)
{
	int nents;
	u64 total;

	if (!len)
		return 0;
	for (nents = 0, total = 0; sg; sg = sg_next(sg)) {
		nents++;
		total += sg->length;
		if (total >= len)
			return nents;
	}
	return -EINVAL;
}
EXPORT_SYMBOL(sg_nents_for_len);

extern "C" struct scatterlist *sg_last(struct scatterlist *sgl, unsigned int nents)
{
	struct scatterlist *sg, *ret = nullptr;
	unsigned int i;

	for_each_sg(sgl, sg, nents, i)
		ret = sg;
	BUG_ON(!sg_is_last(ret));
	return ret;
}
EXPORT_SYMBOL(sg_last);

extern "C" void sg_init_table(struct scatterlist *sgl, unsigned int nents)
{
	memset(sgl, 0, sizeof(*sgl) * nents);
	sg_init_marker(sgl, nents);
}
EXPORT_SYMBOL(sg_init_table);

extern "C" void sg_init_one(struct scatterlist *sg, const void *buf, unsigned int buflen)
{
	sg_init_table(sg, 1);
	sg_set_buf(sg, buf, buflen);
}
EXPORT_SYMBOL(sg_init_one);

/* A page for exactly one page of entries, else a small-object array. */
static struct scatterlist *sg_kmalloc(unsigned int nents, gfp_t gfp_mask)
{
	if (nents == SG_MAX_SINGLE_ALLOC)
		return (struct scatterlist *)__get_free_page(gfp_mask);
	return (struct scatterlist *)kmalloc_array(nents, sizeof(struct scatterlist), gfp_mask);
}

static void sg_kfree(struct scatterlist *sg, unsigned int nents)
{
	if (nents == SG_MAX_SINGLE_ALLOC)
		free_page((unsigned long)sg);
	else
		kfree(sg);
}

extern "C" void __sg_free_table(struct sg_table *table, unsigned int max_ents,
				bool skip_first_chunk, sg_free_fn *free_fn)
{
	struct scatterlist *sgl, *next;

	if (unlikely(!table->sgl))
		return;
	sgl = table->sgl;
	while (table->orig_nents) {
		unsigned int alloc_size = table->orig_nents;
		unsigned int sg_size;

		/* The last slot of a full array links to the next one. */
		if (alloc_size > max_ents) {
			next = sg_chain_ptr(&sgl[max_ents - 1]);
			alloc_size = max_ents;
			sg_size = alloc_size - 1;
		} else {
			sg_size = alloc_size;
			next = nullptr;
		}
		table->orig_nents -= sg_size;
		if (skip_first_chunk)
			skip_first_chunk = false;
		else
			free_fn(sgl, alloc_size);
		sgl = next;
	}
	table->sgl = nullptr;
}
EXPORT_SYMBOL(__sg_free_table);

extern "C" void sg_free_table(struct sg_table *table)
{
	__sg_free_table(table, SG_MAX_SINGLE_ALLOC, false, sg_kfree);
}
EXPORT_SYMBOL(sg_free_table);

extern "C" int __sg_alloc_table(struct sg_table *table, unsigned int nents, unsigned int max_ents,
				struct scatterlist *first_chunk, gfp_t gfp_mask,
				sg_alloc_fn *alloc_fn)
{
	struct scatterlist *sg, *prv;
	unsigned int left;

	memset(table, 0, sizeof(*table));
	if (nents == 0)
		return -EINVAL;

	left = nents;
	prv = nullptr;
	do {
		unsigned int sg_size, alloc_size = left;

		if (alloc_size > max_ents) {
			alloc_size = max_ents;
			sg_size = alloc_size - 1;
		} else
			sg_size = alloc_size;
		left -= sg_size;

		if (first_chunk) {
			sg = first_chunk;
			first_chunk = nullptr;
		} else
			sg = alloc_fn(alloc_size, gfp_mask);
		if (unlikely(!sg)) {
			/*
			 * The previous array's link slot counts as an entry
			 * again, so that freeing sees a whole array.
			 */
			if (prv)
				table->nents = ++table->orig_nents;
			return -ENOMEM;
		}
		sg_init_table(sg, alloc_size);
		table->nents = table->orig_nents += sg_size;

		if (prv)
			sg_chain(prv, max_ents, sg);
		else
			table->sgl = sg;
		if (!left)
			sg_mark_end(&sg[sg_size - 1]);
		prv = sg;
	} while (left);
	return 0;
}
EXPORT_SYMBOL(__sg_alloc_table);

extern "C" int sg_alloc_table(struct sg_table *table, unsigned int nents, gfp_t gfp_mask)
{
	int ret = __sg_alloc_table(table, nents, SG_MAX_SINGLE_ALLOC, nullptr, gfp_mask, sg_kmalloc);
	if (unlikely(ret))
		__sg_free_table(table, SG_MAX_SINGLE_ALLOC, false, sg_kfree);
	return ret;
}
EXPORT_SYMBOL(sg_alloc_table);

extern "C" int __sg_alloc_table_from_pages(struct sg_table *sgt, struct page **pages,
					   unsigned int n_pages, unsigned int offset,
					   unsigned long size, unsigned int max_segment,
					   gfp_t gfp_mask)
{
	unsigned int chunks, cur_page, seg_len, i;
	struct scatterlist *s;
	int ret;

	if (WARN_ON(!max_segment || offset_in_page(max_segment)))
		return -EINVAL;
	/* No pages: an empty table, as sg_alloc_table refuses one. */
	if (!n_pages)
		return -EINVAL;

	chunks = 1;
	seg_len = 0;
	for (i = 1; i < n_pages; i++) {
		seg_len += PAGE_SIZE;
		if (seg_len >= max_segment ||
		    page_to_pfn(pages[i]) != page_to_pfn(pages[i - 1]) + 1) {
			chunks++;
			seg_len = 0;
		}
	}

	ret = sg_alloc_table(sgt, chunks, gfp_mask);
	if (unlikely(ret))
		return ret;

	cur_page = 0;
	for_each_sg(sgt->sgl, s, sgt->orig_nents, i) {
		unsigned int j, chunk_size;

		seg_len = 0;
		for (j = cur_page + 1; j < n_pages; j++) {
			seg_len += PAGE_SIZE;
			if (seg_len >= max_segment ||
			    page_to_pfn(pages[j]) != page_to_pfn(pages[j - 1]) + 1)
				break;
		}
		chunk_size = ((j - cur_page) << PAGE_SHIFT) - offset;
		if (chunk_size > size)
			chunk_size = size;
		sg_set_page(s, pages[cur_page], chunk_size, offset);
		size -= chunk_size;
		offset = 0;
		cur_page = j;
	}
	return 0;
}
EXPORT_SYMBOL(__sg_alloc_table_from_pages);

extern "C" int sg_alloc_table_from_pages(struct sg_table *sgt, struct page **pages,
					 unsigned int n_pages, unsigned int offset,
					 unsigned long size, gfp_t gfp_mask)
{
	return __sg_alloc_table_from_pages(sgt, pages, n_pages, offset, size, SG_MAX_SEGMENT,
					   gfp_mask);
}
EXPORT_SYMBOL(sg_alloc_table_from_pages);

extern "C" void __sg_page_iter_start(struct sg_page_iter *piter, struct scatterlist *sglist,
				     unsigned int nents, unsigned long pgoffset)
{
	piter->__pg_advance = 0;
	piter->__nents = nents;
	piter->sg = sglist;
	piter->sg_pgoffset = pgoffset;
}
EXPORT_SYMBOL(__sg_page_iter_start);

/* Pages an entry touches, counting from its page pointer. */
static int sg_page_count(struct scatterlist *sg)
{
	return PAGE_ALIGN(sg->offset + sg->length) >> PAGE_SHIFT;
}

extern "C" bool __sg_page_iter_next(struct sg_page_iter *piter)
{
	if (!piter->__nents || !piter->sg)
		return false;
	piter->sg_pgoffset += piter->__pg_advance;
	piter->__pg_advance = 1;
	while (piter->sg_pgoffset >= (unsigned int)sg_page_count(piter->sg)) {
		piter->sg_pgoffset -= sg_page_count(piter->sg);
		piter->sg = sg_next(piter->sg);
		if (!--piter->__nents || !piter->sg)
			return false;
	}
	return true;
}
EXPORT_SYMBOL(__sg_page_iter_next);

extern "C" void sg_miter_start(struct sg_mapping_iter *miter, struct scatterlist *sgl,
			       unsigned int nents, unsigned int flags)
{
	memset(miter, 0, sizeof(struct sg_mapping_iter));
	__sg_page_iter_start(&miter->piter, sgl, nents, 0);
	WARN_ON(!(flags & (SG_MITER_TO_SG | SG_MITER_FROM_SG)));
	miter->__flags = flags;
}
EXPORT_SYMBOL(sg_miter_start);

/* Keeps the current page while it has bytes left, else steps the page iterator. */
static bool sg_miter_get_next_page(struct sg_mapping_iter *miter)
{
	if (!miter->__remaining) {
		struct scatterlist *sg;

		if (!__sg_page_iter_next(&miter->piter))
			return false;
		sg = miter->piter.sg;
		miter->__offset = miter->piter.sg_pgoffset ? 0 : sg->offset;
		miter->piter.sg_pgoffset += miter->__offset >> PAGE_SHIFT;
		miter->__offset &= PAGE_SIZE - 1;
		miter->__remaining = sg->offset + sg->length -
				     (miter->piter.sg_pgoffset << PAGE_SHIFT) - miter->__offset;
		miter->__remaining = min_t(unsigned long, miter->__remaining,
					   PAGE_SIZE - miter->__offset);
	}
	return true;
}

extern "C" bool sg_miter_skip(struct sg_mapping_iter *miter, off_t offset)
{
	sg_miter_stop(miter);
	while (offset) {
		off_t consumed;

		if (!sg_miter_get_next_page(miter))
			return false;
		consumed = min_t(off_t, offset, miter->__remaining);
		miter->__offset += consumed;
		miter->__remaining -= consumed;
		offset -= consumed;
	}
	return true;
}
EXPORT_SYMBOL(sg_miter_skip);

extern "C" bool sg_miter_next(struct sg_mapping_iter *miter)
{
	sg_miter_stop(miter);
	if (!sg_miter_get_next_page(miter))
		return false;
	miter->page = sg_page_iter_page(&miter->piter);
	miter->consumed = miter->length = miter->__remaining;
	if (miter->__flags & SG_MITER_ATOMIC)
		miter->addr = (char *)kmap_atomic(miter->page) + miter->__offset;
	else
		miter->addr = (char *)kmap(miter->page) + miter->__offset;
	return true;
}
EXPORT_SYMBOL(sg_miter_next);

extern "C" void sg_miter_stop(struct sg_mapping_iter *miter)
{
	WARN_ON(miter->consumed > miter->length);

	if (miter->addr) {
		miter->__offset += miter->consumed;
		miter->__remaining -= miter->consumed;
		/*
		 * Pages written through the list would be marked for a later
		 * cache write-back here; the data caches of this machine do
		 * not alias, so a kernel write needs no flush of its own.
		 */
		if (miter->__flags & SG_MITER_ATOMIC)
			kunmap_atomic(miter->addr);
		else
			kunmap(miter->page);
		miter->page = nullptr;
		miter->addr = nullptr;
		miter->length = 0;
		miter->consumed = 0;
	}
}
EXPORT_SYMBOL(sg_miter_stop);

/* Copies (or, with buf NULL, zero-fills) list bytes after skip to or from buf. */
static size_t sg_walk_buffer(struct scatterlist *sgl, unsigned int nents, void *buf,
			     size_t buflen, off_t skip, bool to_buffer)
{
	unsigned int offset = 0;
	struct sg_mapping_iter miter;
	unsigned int sg_flags = SG_MITER_ATOMIC;

	sg_flags |= to_buffer ? SG_MITER_FROM_SG : SG_MITER_TO_SG;
	sg_miter_start(&miter, sgl, nents, sg_flags);
	if (!sg_miter_skip(&miter, skip))
		return 0;
	while ((offset < buflen) && sg_miter_next(&miter)) {
		unsigned int len = min_t(size_t, miter.length, buflen - offset);
		if (!buf)
			memset(miter.addr, 0, len);
		else if (to_buffer)
			memcpy((char *)buf + offset, miter.addr, len);
		else
			memcpy(miter.addr, (char *)buf + offset, len);
		offset += len;
	}
	sg_miter_stop(&miter);
	return offset;
}

extern "C" size_t sg_copy_buffer(struct scatterlist *sgl, unsigned int nents, void *buf,
				 size_t buflen, off_t skip, bool to_buffer)
{
	return sg_walk_buffer(sgl, nents, buf, buflen, skip, to_buffer);
}
EXPORT_SYMBOL(sg_copy_buffer);

extern "C" size_t sg_copy_from_buffer(struct scatterlist *sgl, unsigned int nents,
				      const void *buf, size_t buflen)
{
	return sg_copy_buffer(sgl, nents, (void *)buf, buflen, 0, false);
}
EXPORT_SYMBOL(sg_copy_from_buffer);

extern "C" size_t sg_copy_to_buffer(struct scatterlist *sgl, unsigned int nents, void *buf,
				    size_t buflen)
{
	return sg_copy_buffer(sgl, nents, buf, buflen, 0, true);
}
EXPORT_SYMBOL(sg_copy_to_buffer);

extern "C" size_t sg_pcopy_from_buffer(struct scatterlist *sgl, unsigned int nents,
				       const void *buf, size_t buflen, off_t skip)
{
	return sg_copy_buffer(sgl, nents, (void *)buf, buflen, skip, false);
}
EXPORT_SYMBOL(sg_pcopy_from_buffer);

extern "C" size_t sg_pcopy_to_buffer(struct scatterlist *sgl, unsigned int nents, void *buf,
				     size_t buflen, off_t skip)
{
	return sg_copy_buffer(sgl, nents, buf, buflen, skip, true);
}
EXPORT_SYMBOL(sg_pcopy_to_buffer);

extern "C" size_t sg_zero_buffer(struct scatterlist *sgl, unsigned int nents, size_t buflen,
				 off_t skip)
{
	return sg_walk_buffer(sgl, nents, nullptr, buflen, skip, false);
}
EXPORT_SYMBOL(sg_zero_buffer);

extern "C" struct scatterlist *sgl_alloc_order(unsigned long long length, unsigned int order,
					       bool chainable, gfp_t gfp, unsigned int *nent_p)
{
	struct scatterlist *sgl, *sg;
	struct page *page;
	unsigned int nent, nalloc;
	u32 elem_len;
	unsigned long long chunk = PAGE_SIZE << order;

	/* Nothing to allocate: no list, rather than a list of no entries. */
	if (!length)
		return nullptr;
	nent = (length + chunk - 1) / chunk;
	/* Check for integer overflow of the entry count. */
	if (length > (unsigned long long)nent * chunk)
		return nullptr;
	nalloc = nent;
	if (chainable) {
		if (nalloc + 1 < nalloc)
			return nullptr;
		nalloc++;
	}
	sgl = (struct scatterlist *)kmalloc_array(nalloc, sizeof(struct scatterlist),
						  (gfp & ~GFP_DMA) | __GFP_ZERO);
	if (!sgl)
		return nullptr;

	sg_init_table(sgl, nalloc);
	sg = sgl;
	while (length) {
		elem_len = min_t(u64, length, chunk);
		page = alloc_pages(gfp, order);
		if (!page) {
			sgl_free_order(sgl, order);
			return nullptr;
		}
		sg_set_page(sg, page, elem_len, 0);
		length -= elem_len;
		sg = sg_next(sg);
	}
	if (nent_p)
		*nent_p = nent;
	return sgl;
}
EXPORT_SYMBOL(sgl_alloc_order);

extern "C" struct scatterlist *sgl_alloc(unsigned long long length, gfp_t gfp,
					 unsigned int *nent_p)
{
	return sgl_alloc_order(length, 0, false, gfp, nent_p);
}
EXPORT_SYMBOL(sgl_alloc);

extern "C" void sgl_free_n_order(struct scatterlist *sgl, int nents, int order)
{
	struct scatterlist *sg;
	struct page *page;
	int i;

	for_each_sg(sgl, sg, nents, i) {
		if (!sg)
			break;
		page = sg_page(sg);
		if (!page)
			break;
		__free_pages(page, order);
	}
	kfree(sgl);
}
EXPORT_SYMBOL(sgl_free_n_order);

extern "C" void sgl_free_order(struct scatterlist *sgl, int order)
{
	sgl_free_n_order(sgl, 0x7FFFFFFF, order);
}
EXPORT_SYMBOL(sgl_free_order);

extern "C" void sgl_free(struct scatterlist *sgl) { sgl_free_order(sgl, 0); }
EXPORT_SYMBOL(sgl_free);
