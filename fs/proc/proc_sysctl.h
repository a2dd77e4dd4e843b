/* SPDX-License-Identifier: GPL-2.0 */
/* The sysctl tree's internals shared by its registration and its /proc/sys face. */
#ifndef _FS_PROC_PROC_SYSCTL_H
#define _FS_PROC_PROC_SYSCTL_H

#include <norva/spinlock.h>
#include <norva/sysctl.h>

struct inode;

/* Guards every tree, every header's counters, unregistering and inode list. */
extern spinlock_t sysctl_lock;

/* The entry named name in dir and its header, or NULL. */
struct ctl_table *find_entry(struct ctl_table_header **phead, struct ctl_dir *dir,
			     const char *name, int namelen) __requires(sysctl_lock);
/* The subdirectory named name of dir; -ENOENT, or -ENOTDIR for a file. */
struct ctl_dir *find_subdir(struct ctl_dir *dir, const char *name, int namelen)
	__requires(sysctl_lock);
/* The directory of dir's path inside set. */
struct ctl_dir *xlate_dir(struct ctl_table_set *set, struct ctl_dir *dir) __requires(sysctl_lock);

__BEGIN_DECLS
/* Drops the cached dentries of the header's inodes; unregistration has started. */
void proc_sys_prune_dcache(struct ctl_table_header *head);
/* An inode of /proc/sys leaves its header at eviction. */
void proc_sys_evict_inode(struct inode *inode, struct ctl_table_header *head);
int proc_sys_init(void);
__END_DECLS

#endif
