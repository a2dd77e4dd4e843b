/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Buffer heads: the mapping of one run of a file's blocks to the device,
 * as a file system's block-mapping function (get_block_t) reports it.
 */
#ifndef _NORVA_BUFFER_HEAD_H
#define _NORVA_BUFFER_HEAD_H

#include <norva/bitops.h>
#include <norva/types.h>

struct block_device;
struct inode;
struct page;

/* Bits of buffer_head.b_state. */
enum bh_state_bits {
	BH_Uptodate,
	BH_Dirty,
	BH_Lock,
	BH_Req,
	BH_Mapped, /* b_blocknr and b_bdev are valid */
	BH_New,
	BH_Async_Read,
	BH_Async_Write,
	BH_Delay,
	BH_Boundary,
	BH_Write_EIO,
	BH_Unwritten,
};

struct buffer_head {
	unsigned long b_state;
	struct buffer_head *b_this_page;
	struct page *b_page;
	sector_t b_blocknr; /* first device block of the run */
	size_t b_size;	    /* bytes asked for; on return the bytes mapped */
	char *b_data;
	struct block_device *b_bdev;
};

static inline int buffer_mapped(const struct buffer_head *bh)
{
	return test_bit(BH_Mapped, &bh->b_state);
}

/* Maps iblock (and possibly the blocks after it, up to bh->b_size bytes) into bh. */
typedef int(get_block_t)(struct inode *inode, sector_t iblock, struct buffer_head *bh_result,
			 int create);

#endif /* _NORVA_BUFFER_HEAD_H */
