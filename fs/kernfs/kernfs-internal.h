/* SPDX-License-Identifier: GPL-2.0 */
/* kernfs internals shared by the node tree, files, links and the mount. */
#ifndef _FS_KERNFS_INTERNAL_H
#define _FS_KERNFS_INTERNAL_H

#include <norva/fs.h>
#include <norva/kernfs.h>
#include <norva/mutex.h>
#include <norva/spinlock.h>

struct kmem_cache;

/* Guards the shape of every tree, activation, removal, flags and each root's supers. */
extern struct mutex kernfs_mutex;
/* Guards every node's parent and name pointers for the printers. */
extern spinlock_t kernfs_rename_lock;
extern struct kmem_cache *kernfs_node_cache;

/* The private record of a kernfs super block. */
struct kernfs_super_info {
	struct super_block *sb;
	struct kernfs_root *root;
	const void *ns;
	struct list_head node; /* in root->supers */
};

static inline struct kernfs_super_info *kernfs_info(struct super_block *sb)
{
	return (struct kernfs_super_info *)sb->s_fs_info;
}

static inline struct kernfs_root *kernfs_root(struct kernfs_node *kn)
{
	/* A directory knows its root; any other node asks the nearest directory above it. */
	while (kernfs_type(kn) != KERNFS_DIR)
		kn = kn->parent;
	return kn->dir.root;
}

static inline struct kernfs_node *kernfs_dentry_node(struct dentry *dentry)
{
	return d_really_is_negative(dentry) ? nullptr : (struct kernfs_node *)d_inode(dentry)->i_private;
}

/* Tree (dir.cpp). */
struct kernfs_node *kernfs_find_ns(struct kernfs_node *parent, const char *name, const void *ns)
	__requires(kernfs_mutex);
bool kernfs_active(struct kernfs_node *kn);

/* Inodes (inode.cpp). */
extern const struct super_operations kernfs_sops;
extern const struct inode_operations kernfs_iops;
struct inode *kernfs_get_inode(struct super_block *sb, struct kernfs_node *kn) __requires(kernfs_mutex);
void kernfs_evict_inode(struct inode *inode);
int kernfs_iop_permission(struct inode *inode, int mask);
int kernfs_iop_setattr(struct dentry *dentry, struct iattr *iattr);
int kernfs_iop_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
		       unsigned int query_flags);
int __kernfs_setattr(struct kernfs_node *kn, const struct iattr *iattr) __requires(kernfs_mutex);
struct kernfs_iattrs *kernfs_iattrs(struct kernfs_node *kn);

/* Extended attributes (xattr.cpp) and file handles (export.cpp). */
extern const struct xattr_handler *kernfs_xattr_handlers[];
ssize_t kernfs_iop_listxattr(struct dentry *dentry, char *buf, size_t size);
extern const struct export_operations kernfs_export_ops;

/* Directory operations (dir_iops.cpp). */
extern const struct inode_operations kernfs_dir_iops;
extern const struct file_operations kernfs_dir_fops;
extern const struct dentry_operations kernfs_dops;

/* Files (file.cpp). */
extern const struct file_operations kernfs_file_fops;
void kernfs_drain_open_files(struct kernfs_node *kn);

/* Links (symlink.cpp). */
extern const struct inode_operations kernfs_symlink_iops;

#endif
