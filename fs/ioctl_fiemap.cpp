// SPDX-License-Identifier: GPL-2.0
/*
 * Extent maps: the helpers through which file systems report extents to
 * an extent-map request, and the report of a block-mapped file built from
 * its block-mapping function.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fiemap.h>
#include <norva/fs.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/string.h>
#include <norva/uaccess.h>

extern "C" int fiemap_check_flags(struct fiemap_extent_info *fieinfo, u32 fs_flags)
{
	u32 incompat_flags = fieinfo->fi_flags & ~(FIEMAP_FLAGS_COMPAT & fs_flags);

	if (incompat_flags) {
		fieinfo->fi_flags = incompat_flags;
		return -EBADR;
	}
	return 0;
}
EXPORT_SYMBOL(fiemap_check_flags);

extern "C" int fiemap_fill_next_extent(struct fiemap_extent_info *fieinfo, u64 logical, u64 phys,
				       u64 len, u32 flags)
{
	if (fieinfo->fi_extents_max == 0) {
		fieinfo->fi_extents_mapped++;
		return (flags & FIEMAP_EXTENT_LAST) ? 1 : 0;
	}
	if (fieinfo->fi_extents_mapped >= fieinfo->fi_extents_max)
		return 1;

	if (flags & FIEMAP_EXTENT_DELALLOC)
		flags |= FIEMAP_EXTENT_UNKNOWN;
	if (flags & FIEMAP_EXTENT_DATA_ENCRYPTED)
		flags |= FIEMAP_EXTENT_ENCODED;
	if (flags & (FIEMAP_EXTENT_DATA_TAIL | FIEMAP_EXTENT_DATA_INLINE))
		flags |= FIEMAP_EXTENT_NOT_ALIGNED;

	struct fiemap_extent extent;
	memset(&extent, 0, sizeof(extent));
	extent.fe_logical = logical;
	extent.fe_physical = phys;
	extent.fe_length = len;
	extent.fe_flags = flags;
	if (copy_to_user(fieinfo->fi_extents_start + fieinfo->fi_extents_mapped, &extent,
			 sizeof(extent)))
		return -EFAULT;

	fieinfo->fi_extents_mapped++;
	if (fieinfo->fi_extents_mapped == fieinfo->fi_extents_max)
		return 1;
	return (flags & FIEMAP_EXTENT_LAST) ? 1 : 0;
}
EXPORT_SYMBOL(fiemap_fill_next_extent);

static inline sector_t logical_to_blk(struct inode *inode, loff_t offset)
{
	return (sector_t)(offset >> inode->i_blkbits);
}

static inline loff_t blk_to_logical(struct inode *inode, sector_t blk)
{
	return (loff_t)blk << inode->i_blkbits;
}

extern "C" int __generic_block_fiemap(struct inode *inode, struct fiemap_extent_info *fieinfo,
				      loff_t start, loff_t len, get_block_t *get_block)
{
	struct buffer_head map_bh;
	u64 logical = 0, phys = 0, size = 0;
	u32 flags = FIEMAP_EXTENT_MERGED;
	bool past_eof = false, whole_file = false;
	loff_t isize = i_size_read(inode);
	int ret = fiemap_check_flags(fieinfo, FIEMAP_FLAG_SYNC);

	if (ret)
		return ret;

	/* A length past the end asks for the whole file; less than a block is one block. */
	if (len >= isize) {
		whole_file = true;
		len = isize;
	}
	if (logical_to_blk(inode, len) == 0)
		len = blk_to_logical(inode, 1);

	sector_t start_blk = logical_to_blk(inode, start);
	sector_t last_blk = logical_to_blk(inode, start + len - 1);

	do {
		memset(&map_bh, 0, sizeof(map_bh));
		map_bh.b_size = (size_t)len;

		ret = get_block(inode, start_blk, &map_bh, 0);
		if (ret)
			break;

		if (!buffer_mapped(&map_bh)) {
			/* A hole: what is pending ends here. */
			start_blk++;
			if (!past_eof && blk_to_logical(inode, start_blk) >= isize)
				past_eof = true;
			if (past_eof && size) {
				flags = FIEMAP_EXTENT_MERGED | FIEMAP_EXTENT_LAST;
				ret = fiemap_fill_next_extent(fieinfo, logical, phys, size, flags);
			} else if (size) {
				ret = fiemap_fill_next_extent(fieinfo, logical, phys, size, flags);
				size = 0;
			}
			if (start_blk > last_blk || past_eof || ret)
				break;
		} else {
			if (start_blk > last_blk && !whole_file) {
				ret = fiemap_fill_next_extent(fieinfo, logical, phys, size, flags);
				break;
			}
			if (size) {
				ret = fiemap_fill_next_extent(fieinfo, logical, phys, size, flags);
				if (ret)
					break;
			}
			logical = (u64)blk_to_logical(inode, start_blk);
			phys = (u64)blk_to_logical(inode, map_bh.b_blocknr);
			size = map_bh.b_size;
			flags = FIEMAP_EXTENT_MERGED;

			start_blk += logical_to_blk(inode, (loff_t)size);
			if (!past_eof && logical + size >= (u64)isize)
				past_eof = true;
		}
		cond_resched();
		if (fatal_signal_pending(current)) {
			ret = -EINTR;
			break;
		}
	} while (1);

	/* A stop from the fill helper is not an error. */
	return ret == 1 ? 0 : ret;
}
EXPORT_SYMBOL(__generic_block_fiemap);

extern "C" int generic_block_fiemap(struct inode *inode, struct fiemap_extent_info *fieinfo,
				    u64 start, u64 len, get_block_t *get_block)
{
	inode_lock(inode);
	int ret = __generic_block_fiemap(inode, fieinfo, (loff_t)start, (loff_t)len, get_block);
	inode_unlock(inode);
	return ret;
}
EXPORT_SYMBOL(generic_block_fiemap);
