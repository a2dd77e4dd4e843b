// SPDX-License-Identifier: GPL-2.0
/*
 * Copying attributes between the inodes of a file system stacked on
 * another. Sizes and block counts are 64 bits on this 32-bit machine, so
 * they are read and written under the inodes' locks and size counts.
 */
#include <norva/export.h>
#include <norva/fs.h>

extern "C" void fsstack_copy_inode_size(struct inode *dst, struct inode *src)
{
	loff_t i_size = i_size_read(src);
	blkcnt_t i_blocks;

	spin_lock(&src->i_lock);
	i_blocks = src->i_blocks;
	spin_unlock(&src->i_lock);

	spin_lock(&dst->i_lock);
	i_size_write(dst, i_size);
	dst->i_blocks = i_blocks;
	spin_unlock(&dst->i_lock);
}
EXPORT_SYMBOL_GPL(fsstack_copy_inode_size);

extern "C" void fsstack_copy_attr_all(struct inode *dest, const struct inode *src)
{
	dest->i_mode = src->i_mode;
	dest->i_uid = src->i_uid;
	dest->i_gid = src->i_gid;
	dest->i_rdev = src->i_rdev;
	dest->i_atime = src->i_atime;
	dest->i_mtime = src->i_mtime;
	dest->i_ctime = src->i_ctime;
	dest->i_blkbits = src->i_blkbits;
	dest->i_flags = src->i_flags;
	set_nlink(dest, src->i_nlink);
}
EXPORT_SYMBOL_GPL(fsstack_copy_attr_all);
