/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Page segments {page, length, offset} and the block layer's iterator over
 * an array of them.
 */
#ifndef _NORVA_BVEC_H
#define _NORVA_BVEC_H

#include <norva/bug.h>
#include <norva/compiler.h>
#include <norva/types.h>

struct page;

struct bio_vec {
	struct page *bv_page;
	unsigned int bv_len;
	unsigned int bv_offset;
};
static_assert(sizeof(struct bio_vec) == 12);

struct bvec_iter {
	sector_t bi_sector;        /* device address in 512-byte sectors */
	unsigned int bi_size;      /* bytes left */
	unsigned int bi_idx;       /* current index into the array */
	unsigned int bi_bvec_done; /* bytes done in the current segment */
};

/*
 * Moves the iterator bytes on, segment by segment; a segment consumed to
 * its end moves the index past it. Advancing past the end warns once and
 * empties the iterator.
 */
static inline bool bvec_iter_advance(const struct bio_vec *bv, struct bvec_iter *iter,
				     unsigned int bytes)
{
	if (WARN_ONCE(bytes > iter->bi_size, "Attempted to advance past end of bvec iter\n")) {
		iter->bi_size = 0;
		return false;
	}
	while (bytes) {
		const struct bio_vec *cur = &bv[iter->bi_idx];
		unsigned int len = cur->bv_len - iter->bi_bvec_done;
		if (len > bytes)
			len = bytes;
		bytes -= len;
		iter->bi_size -= len;
		iter->bi_bvec_done += len;
		if (iter->bi_bvec_done == cur->bv_len) {
			iter->bi_bvec_done = 0;
			iter->bi_idx++;
		}
	}
	return true;
}

#endif /* _NORVA_BVEC_H */
