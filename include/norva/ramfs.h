/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The RAM file system: files kept only in the page cache, never written
 * back or reclaimed. It is also what the initial root file system is made
 * of when tmpfs is not chosen for it.
 */
#ifndef _NORVA_RAMFS_H
#define _NORVA_RAMFS_H

#include <norva/compiler.h>
#include <norva/types.h>

struct inode;
struct super_block;
struct file_operations;
struct inode_operations;

__BEGIN_DECLS
struct inode *ramfs_get_inode(struct super_block *sb, const struct inode *dir, umode_t mode,
			      dev_t dev);
int ramfs_fill_super(struct super_block *sb, void *data, int silent);
int init_ramfs_fs(void);
extern const struct file_operations ramfs_file_operations;
extern const struct inode_operations ramfs_file_inode_operations;
__END_DECLS

#endif /* _NORVA_RAMFS_H */
