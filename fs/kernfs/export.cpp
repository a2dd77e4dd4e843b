// SPDX-License-Identifier: GPL-2.0
/*
 * File handles of kernfs hierarchies that support them: a handle is the
 * node's inode number and generation, so a handle of a removed node, or
 * of a node whose number was reused, is stale, even while the removed
 * node's inode is still cached.
 */
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/exportfs.h>
#include <norva/fs.h>
#include <norva/guard.h>

#include "kernfs-internal.h"

static struct inode *kernfs_fh_get_inode(struct super_block *sb, u64 ino, u32 generation)
{
	struct kernfs_node *kn;
	struct inode *inode;

	if (ino == 0 || ino > 0xffffffffULL)
		return (struct inode *)ERR_PTR(-ESTALE);
	kn = kernfs_find_and_get_node_by_ino(kernfs_info(sb)->root, (unsigned int)ino);
	if (!kn)
		return (struct inode *)ERR_PTR(-ESTALE);
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		/* A removed node stays findable while something holds it; its handle is still stale. */
		inode = kernfs_active(kn) ? kernfs_get_inode(sb, kn) : nullptr;
	}
	kernfs_put(kn);
	if (!inode)
		return (struct inode *)ERR_PTR(-ESTALE);
	if (generation && inode->i_generation != generation) {
		iput(inode);
		return (struct inode *)ERR_PTR(-ESTALE);
	}
	return inode;
}

static struct dentry *kernfs_fh_to_dentry(struct super_block *sb, struct fid *fid, int fh_len,
					  int fh_type)
{
	return generic_fh_to_dentry(sb, fid, fh_len, fh_type, kernfs_fh_get_inode);
}

static struct dentry *kernfs_fh_to_parent(struct super_block *sb, struct fid *fid, int fh_len,
					  int fh_type)
{
	return generic_fh_to_parent(sb, fid, fh_len, fh_type, kernfs_fh_get_inode);
}

static struct dentry *kernfs_get_parent_dentry(struct dentry *child)
{
	struct kernfs_node *kn = kernfs_dentry_node(child);
	struct inode *inode;

	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		inode = kernfs_get_inode(child->d_sb, kn->parent);
	}
	return d_obtain_alias(inode);
}

const struct export_operations kernfs_export_ops = {
	.encode_fh = nullptr,
	.fh_to_dentry = kernfs_fh_to_dentry,
	.fh_to_parent = kernfs_fh_to_parent,
	.get_name = nullptr,
	.get_parent = kernfs_get_parent_dentry,
	.commit_metadata = nullptr,
	.get_uuid = nullptr,
	.map_blocks = nullptr,
	.commit_blocks = nullptr,
};
