/* SPDX-License-Identifier: GPL-2.0 */
/* debugfs internals shared by the tree and the file protection. */
#ifndef _FS_DEBUGFS_INTERNAL_H
#define _FS_DEBUGFS_INTERNAL_H

#include <norva/completion.h>
#include <norva/refcount.h>

struct file_operations;

/* The removal fence of one regular file, installed at its first protected use. */
struct debugfs_fsdata {
	const struct file_operations *real_fops;
	refcount_t active_users;
	struct completion active_users_drained;
};

/*
 * A regular file's d_fsdata holds its real fops with this bit set until
 * the fence is installed (operation tables are at least 4-byte aligned).
 */
#define DEBUGFS_FSDATA_IS_REAL_FOPS_BIT 0x1UL

extern const struct file_operations debugfs_noop_file_operations;
extern const struct file_operations debugfs_open_proxy_file_operations;
extern const struct file_operations debugfs_full_proxy_file_operations;

/*
 * When a regular file's inode leaves its dentry for good: frees what its
 * creation allocated for it (a u32 array's record).
 */
void debugfs_file_free_data(struct dentry *dentry, struct inode *inode);

/* After the dentry is deleted: waits until no protected operation runs. */
void debugfs_file_removed_wait(struct dentry *dentry);

#endif
