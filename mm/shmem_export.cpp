// SPDX-License-Identifier: GPL-2.0
/*
 * tmpfs file handles: type 1 of three words, the inode's generation and
 * the low and high 32 bits of its inode number. An inode enters the inode
 * hash (under inode number + generation) when its first handle is made,
 * so that a handle finds it again; a directory's parent cannot be found
 * from a handle (tmpfs keeps every dentry, none is ever detached).
 */
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/exportfs.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/spinlock.h>
#include "shmem_internal.h"

static struct dentry *shmem_get_parent(struct dentry *child)
{
	(void)child;
	return (struct dentry *)ERR_PTR(-ESTALE);
}

static int shmem_match(struct inode *ino, void *vfh)
{
	__u32 *fh = (__u32 *)vfh;
	u64 inum = fh[2];

	inum = (inum << 32) | fh[1];
	return ino->i_ino == inum && fh[0] == ino->i_generation;
}

/* A connected alias of the found inode, else any alias. */
static struct dentry *shmem_find_alias(struct inode *inode)
{
	struct dentry *alias = d_find_alias(inode);

	return alias ?: d_find_any_alias(inode);
}

static struct dentry *shmem_fh_to_dentry(struct super_block *sb, struct fid *fid, int fh_len,
					 int fh_type)
{
	struct inode *inode;
	struct dentry *dentry = NULL;
	u64 inum;

	(void)fh_type;
	if (fh_len < 3)
		return NULL;

	inum = fid->raw[2];
	inum = (inum << 32) | fid->raw[1];

	inode = ilookup5(sb, (unsigned long)(inum + fid->raw[0]), shmem_match, fid->raw);
	if (inode) {
		dentry = shmem_find_alias(inode);
		iput(inode);
	}

	return dentry;
}

/* Serialises the first insertion of an inode into the inode hash. */
static DEFINE_SPINLOCK(shmem_encode_lock);

static int shmem_encode_fh(struct inode *inode, __u32 *fh, int *len, struct inode *parent)
{
	(void)parent;
	if (*len < 3) {
		*len = 3;
		return FILEID_INVALID;
	}

	if (inode_unhashed(inode)) {
		/*
		 * Only the first caller inserts the inode; the test is repeated
		 * under the lock because two may race to here.
		 */
		nv::guard<spinlock_t> g(&shmem_encode_lock);

		if (inode_unhashed(inode))
			__insert_inode_hash(inode, inode->i_ino + inode->i_generation);
	}

	fh[0] = inode->i_generation;
	fh[1] = (__u32)inode->i_ino;
	fh[2] = (__u32)((u64)inode->i_ino >> 32);

	*len = 3;
	return FILEID_INO32_GEN;
}

const struct export_operations shmem_export_ops = {
	.encode_fh = shmem_encode_fh,
	.fh_to_dentry = shmem_fh_to_dentry,
	.get_parent = shmem_get_parent,
};
