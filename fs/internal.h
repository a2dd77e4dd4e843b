/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the VFS core's files share among themselves.
 */
#ifndef _FS_INTERNAL_H
#define _FS_INTERNAL_H

#include <norva/fs.h>
#include <norva/writeback.h>

/* Cache lines are 64 bytes on every supported processor. */
#ifndef L1_CACHE_BYTES
#define L1_CACHE_BYTES 64
#endif

/* The i_state bits that keep an unused inode off the LRU. */
#define I_DIRTY_ALL_LRU_MASK 0x8B7

/* The multiplier of the inode and dentry hashes. */
#define GOLDEN_RATIO_PRIME 0x61C88647UL

/* Freeze protection around writes to regular files. */
static inline void file_start_write(struct file *file)
{
	if (S_ISREG(file_inode(file)->i_mode))
		__sb_start_write(file_inode(file)->i_sb, SB_FREEZE_WRITE, true);
}

static inline void file_end_write(struct file *file)
{
	if (S_ISREG(file_inode(file)->i_mode))
		__sb_end_write(file_inode(file)->i_sb, SB_FREEZE_WRITE);
}

__BEGIN_DECLS
/* Inode writeback (fs-writeback.cpp). */

/* Dentries (dcache.cpp). */
long prune_dcache_sb(struct super_block *sb, struct shrink_control *sc);
void dentry_lru_init(void);

/* The "fs" tunables' handlers (file_table.cpp, inode.cpp, dcache.cpp). */
struct ctl_table;
int proc_nr_files(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		  loff_t *ppos);
int proc_nr_inodes(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		   loff_t *ppos);
int proc_nr_dentry(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		   loff_t *ppos);

/* Super blocks (super.cpp). */
void __init_super_shrinker(struct super_block *s);
__END_DECLS

#endif /* _FS_INTERNAL_H */
