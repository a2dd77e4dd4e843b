// SPDX-License-Identifier: GPL-2.0
/*
 * What the VFS calls on kernfs directories: lookup, listing (positions
 * are the children's name hashes), dentry revalidation, and mkdir, rmdir
 * and rename, which go to the hierarchy owner's syscall operations.
 */
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/libfs.h>
#include <norva/namei.h>
#include <norva/readdir.h>
#include <norva/string.h>

#include "kernfs-internal.h"

#define rb_to_kn(X) rb_entry((X), struct kernfs_node, rb)

/* The last position of a listing: no name hash has it. */
#define KERNFS_DIR_END 0x7fffffff

static const void *kernfs_dir_ns(struct kernfs_node *parent, struct super_block *sb)
{
	return kernfs_ns_enabled(parent) ? kernfs_info(sb)->ns : nullptr;
}

static int kernfs_dop_revalidate(struct dentry *dentry, unsigned int flags)
{
	if (flags & LK_RCU)
		return -ECHILD;
	/* A negative dentry is never valid: the name may exist by now. */
	if (d_really_is_negative(dentry))
		return 0;

	struct kernfs_node *kn = kernfs_dentry_node(dentry);
	nv::guard<struct mutex> g(&kernfs_mutex);
	/* Removed, moved, renamed or retagged nodes fail. */
	if (!kernfs_active(kn))
		return 0;
	if (kernfs_dentry_node(dentry->d_parent) != kn->parent)
		return 0;
	if (strcmp((const char *)dentry->d_name.name, kn->name) != 0)
		return 0;
	if (kn->parent && kernfs_ns_enabled(kn->parent) && kernfs_info(dentry->d_sb)->ns != kn->ns)
		return 0;
	return 1;
}

const struct dentry_operations kernfs_dops = {
	.d_revalidate = kernfs_dop_revalidate,
};

static struct dentry *kernfs_iop_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags)
{
	struct kernfs_node *parent = (struct kernfs_node *)dir->i_private;
	struct inode *inode;
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		const void *ns = kernfs_dir_ns(parent, dir->i_sb);
		struct kernfs_node *kn = kernfs_find_ns(parent, (const char *)dentry->d_name.name, ns);
		/* Missing or being removed: the dentry stays negative. */
		if (!kn || !kernfs_active(kn))
			return nullptr;
		inode = kernfs_get_inode(dir->i_sb, kn);
		if (!inode)
			return (struct dentry *)ERR_PTR(-ENOMEM);
	}
	return d_splice_alias(inode, dentry);
}

static int kernfs_iop_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	struct kernfs_node *parent = (struct kernfs_node *)dir->i_private;
	struct kernfs_syscall_ops *scops = kernfs_root(parent)->syscall_ops;
	if (!scops || !scops->mkdir)
		return -EPERM;
	if (!kernfs_get_active(parent))
		return -ENODEV;
	int ret = scops->mkdir(parent, (const char *)dentry->d_name.name, mode);
	kernfs_put_active(parent);
	return ret;
}

static int kernfs_iop_rmdir(struct inode *dir, struct dentry *dentry)
{
	struct kernfs_node *kn = kernfs_dentry_node(dentry);
	struct kernfs_syscall_ops *scops = kernfs_root(kn)->syscall_ops;
	if (!scops || !scops->rmdir)
		return -EPERM;
	if (!kernfs_get_active(kn))
		return -ENODEV;
	int ret = scops->rmdir(kn);
	kernfs_put_active(kn);
	return ret;
}

static int kernfs_iop_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			     struct dentry *new_dentry, unsigned int flags)
{
	struct kernfs_node *kn = kernfs_dentry_node(old_dentry);
	struct kernfs_node *new_parent = (struct kernfs_node *)new_dir->i_private;
	struct kernfs_syscall_ops *scops = kernfs_root(kn)->syscall_ops;
	if (flags)
		return -EINVAL;
	if (!scops || !scops->rename)
		return -EPERM;
	if (!kernfs_get_active(kn))
		return -ENODEV;
	if (!kernfs_get_active(new_parent)) {
		kernfs_put_active(kn);
		return -ENODEV;
	}
	int ret = scops->rename(kn, new_parent, (const char *)new_dentry->d_name.name);
	kernfs_put_active(new_parent);
	kernfs_put_active(kn);
	return ret;
}

const struct inode_operations kernfs_dir_iops = {
	.lookup = kernfs_iop_lookup,
	.permission = kernfs_iop_permission,
	.mkdir = kernfs_iop_mkdir,
	.rmdir = kernfs_iop_rmdir,
	.rename = kernfs_iop_rename,
	.setattr = kernfs_iop_setattr,
	.getattr = kernfs_iop_getattr,
	.listxattr = kernfs_iop_listxattr,
};

static int kernfs_dir_fop_release(struct inode *inode, struct file *filp)
{
	kernfs_put((struct kernfs_node *)filp->private_data);
	return 0;
}

/* The node to resume at: the remembered one if still valid, else a search by hash. */
static struct kernfs_node *kernfs_dir_pos(const void *ns, struct kernfs_node *parent, loff_t hash,
					  struct kernfs_node *pos) __requires(kernfs_mutex)
{
	if (pos) {
		bool valid = kernfs_active(pos) && pos->parent == parent && hash == pos->hash;
		kernfs_put(pos);
		if (!valid)
			pos = nullptr;
	}
	if (!pos && hash > 1 && hash < INT_MAX) {
		struct rb_node *node = parent->dir.children.rb_node;
		while (node) {
			pos = rb_to_kn(node);
			if (hash < pos->hash)
				node = node->rb_left;
			else if (hash > pos->hash)
				node = node->rb_right;
			else
				break;
		}
	}
	/* Skip over entries that are being removed or in another namespace. */
	while (pos && (!kernfs_active(pos) || pos->ns != ns)) {
		struct rb_node *node = rb_next(&pos->rb);
		pos = node ? rb_to_kn(node) : nullptr;
	}
	return pos;
}

static struct kernfs_node *kernfs_dir_next_pos(const void *ns, struct kernfs_node *parent, loff_t hash,
					       struct kernfs_node *pos) __requires(kernfs_mutex)
{
	pos = kernfs_dir_pos(ns, parent, hash, pos);
	if (pos) {
		do {
			struct rb_node *node = rb_next(&pos->rb);
			pos = node ? rb_to_kn(node) : nullptr;
		} while (pos && (!kernfs_active(pos) || pos->ns != ns));
	}
	return pos;
}

static int kernfs_fop_readdir(struct file *file, struct dir_context *ctx)
{
	struct dentry *dentry = file->f_path.dentry;
	struct kernfs_node *parent = kernfs_dentry_node(dentry);
	struct kernfs_node *pos = (struct kernfs_node *)file->private_data;

	if (ctx->pos == 0) {
		if (!dir_emit_dot(file, ctx))
			return 0;
		ctx->pos = 1;
	}
	if (ctx->pos == 1) {
		if (!dir_emit_dotdot(file, ctx))
			return 0;
		ctx->pos = 2;
	}

	mutex_lock(&kernfs_mutex);
	const void *ns = kernfs_dir_ns(parent, dentry->d_sb);
	for (pos = kernfs_dir_pos(ns, parent, ctx->pos, pos); pos;
	     pos = kernfs_dir_next_pos(ns, parent, ctx->pos, pos)) {
		const char *name = pos->name;
		unsigned int type = (pos->mode >> 12) & 15;
		int len = strlen(name);
		ino_t ino = pos->id.ino;

		ctx->pos = pos->hash;
		file->private_data = pos;
		kernfs_get(pos);

		/* The copy to user space may fault: the reference keeps pos. */
		mutex_unlock(&kernfs_mutex);
		if (!dir_emit(ctx, name, len, ino, type))
			return 0;
		mutex_lock(&kernfs_mutex);
	}
	mutex_unlock(&kernfs_mutex);
	file->private_data = nullptr;
	ctx->pos = KERNFS_DIR_END;
	return 0;
}

const struct file_operations kernfs_dir_fops = {
	.llseek = generic_file_llseek,
	.read = generic_read_dir,
	.iterate_shared = kernfs_fop_readdir,
	.release = kernfs_dir_fop_release,
};
