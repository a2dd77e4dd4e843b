// SPDX-License-Identifier: GPL-2.0
/* Decoding the file handles of file systems numbered by 32-bit inode numbers. */
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/exportfs.h>
#include <norva/fs.h>

extern "C" {

struct dentry *generic_fh_to_dentry(struct super_block *sb, struct fid *fid, int fh_len, int fh_type,
				    struct inode *(*get_inode)(struct super_block *sb, u64 ino, u32 gen))
{
	struct inode *inode = nullptr;

	if (fh_len < 2)
		return nullptr;
	switch (fh_type) {
	case FILEID_INO32_GEN:
	case FILEID_INO32_GEN_PARENT:
		inode = get_inode(sb, fid->i32.ino, fid->i32.gen);
		break;
	}
	return d_obtain_alias(inode);
}

struct dentry *generic_fh_to_parent(struct super_block *sb, struct fid *fid, int fh_len, int fh_type,
				    struct inode *(*get_inode)(struct super_block *sb, u64 ino, u32 gen))
{
	struct inode *inode = nullptr;

	if (fh_len <= 2)
		return nullptr;
	if (fh_type == FILEID_INO32_GEN_PARENT)
		inode = get_inode(sb, fid->i32.parent_ino, fh_len > 3 ? fid->i32.parent_gen : 0);
	return d_obtain_alias(inode);
}

} /* extern "C" */
