// SPDX-License-Identifier: GPL-2.0
/*
 * kernfs inodes: made on demand for a node (numbered by its ino), refreshed
 * from the attributes the node keeps, dropped as soon as they are unused.
 */
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/libfs.h>
#include <norva/namei.h>
#include <norva/pagemap.h>
#include <norva/security.h>
#include <norva/stat.h>

#include "kernfs-internal.h"

static const struct address_space_operations kernfs_aops = {
	.readpage = simple_readpage,
	.write_begin = simple_write_begin,
	.write_end = simple_write_end,
};

const struct inode_operations kernfs_iops = {
	.permission = kernfs_iop_permission,
	.setattr = kernfs_iop_setattr,
	.getattr = kernfs_iop_getattr,
	.listxattr = kernfs_iop_listxattr,
};

int kernfs_iop_setattr(struct dentry *dentry, struct iattr *iattr)
{
	struct inode *inode = d_inode(dentry);
	struct kernfs_node *kn = (struct kernfs_node *)inode->i_private;
	if (!kn)
		return -EINVAL;
	nv::guard<struct mutex> g(&kernfs_mutex);
	int error = setattr_prepare(dentry, iattr);
	if (error)
		return error;
	/* A size change is accepted and ignored. */
	error = __kernfs_setattr(kn, iattr);
	if (error)
		return error;
	setattr_copy(inode, iattr);
	return 0;
}

static void set_inode_attr(struct inode *inode, struct iattr *iattr)
{
	struct super_block *sb = inode->i_sb;
	inode->i_uid = iattr->ia_uid;
	inode->i_gid = iattr->ia_gid;
	inode->i_atime = timespec64_trunc(iattr->ia_atime, sb->s_time_gran);
	inode->i_mtime = timespec64_trunc(iattr->ia_mtime, sb->s_time_gran);
	inode->i_ctime = timespec64_trunc(iattr->ia_ctime, sb->s_time_gran);
}

static void kernfs_refresh_inode(struct kernfs_node *kn, struct inode *inode) __requires(kernfs_mutex)
{
	struct kernfs_iattrs *attrs = kn->iattr;
	inode->i_mode = kn->mode;
	if (attrs) {
		set_inode_attr(inode, &attrs->ia_iattr);
		/* A label set through an earlier inode applies to this one too. */
		if (attrs->ia_secdata)
			security_inode_notifysecctx(inode, attrs->ia_secdata, attrs->ia_secdata_len);
	}
	if (kernfs_type(kn) == KERNFS_DIR)
		set_nlink(inode, kn->dir.subdirs + 2);
}

int kernfs_iop_getattr(const struct path *path, struct kstat *stat, u32 request_mask, unsigned int query_flags)
{
	struct inode *inode = d_inode(path->dentry);
	struct kernfs_node *kn = (struct kernfs_node *)inode->i_private;
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		kernfs_refresh_inode(kn, inode);
	}
	generic_fillattr(inode, stat);
	return 0;
}

int kernfs_iop_permission(struct inode *inode, int mask)
{
	if (mask & MASK_NOT_BLOCK)
		return -ECHILD;
	struct kernfs_node *kn = (struct kernfs_node *)inode->i_private;
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		kernfs_refresh_inode(kn, inode);
	}
	return generic_permission(inode, mask);
}

static void kernfs_init_inode(struct kernfs_node *kn, struct inode *inode) __requires(kernfs_mutex)
{
	kernfs_get(kn);
	inode->i_private = kn;
	inode->i_mapping->a_ops = &kernfs_aops;
	inode->i_op = &kernfs_iops;
	inode->i_generation = kn->id.generation;
	inode->i_mode = kn->mode;
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	kernfs_refresh_inode(kn, inode);

	switch (kernfs_type(kn)) {
	case KERNFS_DIR:
		inode->i_op = &kernfs_dir_iops;
		inode->i_fop = &kernfs_dir_fops;
		if (kn->flags & KERNFS_EMPTY_DIR)
			make_empty_dir_inode(inode);
		break;
	case KERNFS_FILE:
		inode->i_size = kn->attr.size;
		inode->i_fop = &kernfs_file_fops;
		break;
	case KERNFS_LINK:
		inode->i_op = &kernfs_symlink_iops;
		break;
	default:
		BUG();
	}
	unlock_new_inode(inode);
}

struct inode *kernfs_get_inode(struct super_block *sb, struct kernfs_node *kn)
{
	struct inode *inode = iget_locked(sb, kn->id.ino);
	if (inode && (inode->i_state & I_NEW))
		kernfs_init_inode(kn, inode);
	return inode;
}

void kernfs_evict_inode(struct inode *inode)
{
	struct kernfs_node *kn = (struct kernfs_node *)inode->i_private;
	truncate_inode_pages_final(&inode->i_data);
	clear_inode(inode);
	kernfs_put(kn);
}
