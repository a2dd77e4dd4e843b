/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The extent-map request as a file system's fiemap operation sees it, and
 * the helpers through which it reports extents.
 */
#ifndef _NORVA_FIEMAP_H
#define _NORVA_FIEMAP_H

#include <norva/buffer_head.h>
#include <norva/compiler.h>
#include <norva/types.h>
#include <uapi/norva/fiemap.h>

struct inode;

struct fiemap_extent_info {
	u32 fi_flags;		/* FIEMAP_FLAG_* of the request */
	u32 fi_extents_mapped;	/* extents written (or counted) so far */
	u32 fi_extents_max;	/* room in fi_extents_start; 0 counts only */
	struct fiemap_extent __user *fi_extents_start;
};

__BEGIN_DECLS
/* 0, or -EBADR with the request flags outside fs_flags left in fi_flags. */
int fiemap_check_flags(struct fiemap_extent_info *fieinfo, u32 fs_flags);
/* 0 to go on, 1 to stop (last extent or array full), or -EFAULT. */
int fiemap_fill_next_extent(struct fiemap_extent_info *fieinfo, u64 logical, u64 phys, u64 len,
			    u32 flags);
/* The report of a block-mapped file, built from its block-mapping function. */
int __generic_block_fiemap(struct inode *inode, struct fiemap_extent_info *fieinfo, loff_t start,
			   loff_t len, get_block_t *get_block);
int generic_block_fiemap(struct inode *inode, struct fiemap_extent_info *fieinfo, u64 start,
			 u64 len, get_block_t *get_block);
__END_DECLS

#endif /* _NORVA_FIEMAP_H */
