// SPDX-License-Identifier: GPL-2.0
/*
 * Mounting a kernfs hierarchy: one super block per (root, namespace tag),
 * each listed in its root's supers while it lives.
 */
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/namei.h>
#include <norva/printk.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/user_namespace.h>

#include "kernfs-internal.h"

static int kernfs_sop_remount_fs(struct super_block *sb, int *flags, char *data)
{
	struct kernfs_root *root = kernfs_info(sb)->root;
	struct kernfs_syscall_ops *scops = root->syscall_ops;
	if (scops && scops->remount_fs)
		return scops->remount_fs(root, flags, data);
	return 0;
}

static int kernfs_sop_show_options(struct seq_file *sf, struct dentry *dentry)
{
	struct kernfs_root *root = kernfs_root(kernfs_dentry_node(dentry));
	struct kernfs_syscall_ops *scops = root->syscall_ops;
	if (scops && scops->show_options)
		return scops->show_options(sf, root);
	return 0;
}

const struct super_operations kernfs_sops = {
	.drop_inode = generic_delete_inode,
	.evict_inode = kernfs_evict_inode,
	.statfs = simple_statfs,
	.remount_fs = kernfs_sop_remount_fs,
	.show_options = kernfs_sop_show_options,
};

extern "C" const void *kernfs_super_ns(struct super_block *sb)
{
	return kernfs_info(sb)->ns;
}

extern "C" struct kernfs_root *kernfs_root_from_sb(struct super_block *sb)
{
	if (sb->s_op == &kernfs_sops)
		return kernfs_info(sb)->root;
	return nullptr;
}

extern "C" struct kernfs_node *kernfs_node_from_dentry(struct dentry *dentry)
{
	if (dentry->d_sb->s_op == &kernfs_sops)
		return kernfs_dentry_node(dentry);
	return nullptr;
}

/* The child of parent on the way down to child; NULL if child is not below parent. */
static struct kernfs_node *find_next_ancestor(struct kernfs_node *child, struct kernfs_node *parent)
{
	if (child == parent) {
		pr_crit("BUG in find_next_ancestor: called with parent == child");
		return nullptr;
	}
	while (child->parent != parent) {
		if (!child->parent)
			return nullptr;
		child = child->parent;
	}
	return child;
}

extern "C" struct dentry *kernfs_node_dentry(struct kernfs_node *kn, struct super_block *sb)
{
	struct kernfs_node *knparent = nullptr;
	struct dentry *dentry = dget(sb->s_root);
	if (!kn->parent)
		return dentry;

	knparent = find_next_ancestor(kn, nullptr);
	if (WARN_ON(!knparent)) {
		dput(dentry);
		return (struct dentry *)ERR_PTR(-EINVAL);
	}
	for (;;) {
		struct kernfs_node *kntmp = find_next_ancestor(kn, knparent);
		if (WARN_ON(!kntmp)) {
			dput(dentry);
			return (struct dentry *)ERR_PTR(-EINVAL);
		}
		struct dentry *dtmp = lookup_one_len_unlocked(kntmp->name, dentry, strlen(kntmp->name));
		dput(dentry);
		if (IS_ERR(dtmp))
			return dtmp;
		knparent = kntmp;
		dentry = dtmp;
		if (knparent == kn)
			return dentry;
	}
}

static int kernfs_fill_super(struct super_block *sb, unsigned long magic)
{
	struct kernfs_super_info *info = kernfs_info(sb);
	info->sb = sb;
	/* Userspace would break if executables or devices appear on sysfs. */
	sb->s_iflags |= SB_I_NOEXEC | SB_I_NODEV;
	sb->s_blocksize = PAGE_SIZE;
	sb->s_blocksize_bits = PAGE_SHIFT;
	sb->s_magic = magic;
	sb->s_op = &kernfs_sops;
	sb->s_xattr = kernfs_xattr_handlers;
	if (info->root->flags & KERNFS_ROOT_SUPPORT_EXPORTOP)
		sb->s_export_op = &kernfs_export_ops;
	sb->s_time_gran = 1;
	sb->s_d_op = &kernfs_dops;

	struct inode *inode;
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		inode = kernfs_get_inode(sb, info->root->kn);
	}
	if (!inode) {
		pr_debug("kernfs: could not get root inode\n");
		return -ENOMEM;
	}
	struct dentry *root = d_make_root(inode);
	if (!root) {
		pr_debug("%s: could not get root dentry!\n", __func__);
		return -ENOMEM;
	}
	sb->s_root = root;
	return 0;
}

static int kernfs_test_super(struct super_block *sb, void *data)
{
	struct kernfs_super_info *sb_info = kernfs_info(sb);
	struct kernfs_super_info *info = (struct kernfs_super_info *)data;
	return sb_info->root == info->root && sb_info->ns == info->ns;
}

static int kernfs_set_super(struct super_block *sb, void *data)
{
	int error = set_anon_super(sb, data);
	if (!error)
		sb->s_fs_info = data;
	return error;
}

extern "C" struct dentry *kernfs_mount_ns(struct file_system_type *fs_type, int flags, struct kernfs_root *root,
					  unsigned long magic, bool *new_sb_created, const void *ns)
{
	struct kernfs_super_info *info = (struct kernfs_super_info *)kzalloc(sizeof(*info), GFP_KERNEL);
	if (!info)
		return (struct dentry *)ERR_PTR(-ENOMEM);
	info->root = root;
	info->ns = ns;
	INIT_LIST_HEAD(&info->node);

	struct super_block *sb = sget_userns(fs_type, kernfs_test_super, kernfs_set_super, flags, &init_user_ns, info);
	if (IS_ERR(sb) || sb->s_fs_info != info)
		kfree(info);
	if (IS_ERR(sb))
		return (struct dentry *)sb;

	if (new_sb_created)
		*new_sb_created = !sb->s_root;

	if (!sb->s_root) {
		struct kernfs_super_info *sbi = kernfs_info(sb);
		int error = kernfs_fill_super(sb, magic);
		if (error) {
			deactivate_locked_super(sb);
			return (struct dentry *)ERR_PTR(error);
		}
		sb->s_flags |= SB_ACTIVE;
		nv::guard<struct mutex> g(&kernfs_mutex);
		list_add(&sbi->node, &sbi->root->supers);
	}
	return dget(sb->s_root);
}
EXPORT_SYMBOL_GPL(kernfs_mount_ns);

extern "C" void kernfs_kill_sb(struct super_block *sb)
{
	struct kernfs_super_info *info = kernfs_info(sb);
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		list_del(&info->node);
	}
	kill_anon_super(sb);
	kfree(info);
}
EXPORT_SYMBOL_GPL(kernfs_kill_sb);

extern "C" struct super_block *kernfs_pin_sb(struct kernfs_root *root, const void *ns)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	struct kernfs_super_info *info;
	list_for_each_entry(info, &root->supers, node) {
		if (info->ns != ns)
			continue;
		struct super_block *sb = info->sb;
		if (!atomic_inc_not_zero(&sb->s_active))
			return (struct super_block *)ERR_PTR(-EINVAL);
		return sb;
	}
	return nullptr;
}
