/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Mount propagation: peer groups, slaves, copies of a new mount for every
 * mount that receives it, and the copies an unmount takes with it. Every
 * caller holds namespace_sem for writing.
 */
#ifndef _FS_PNODE_H
#define _FS_PNODE_H

#include "mount.h"

#define IS_MNT_SHARED(m) ((m)->mnt.mnt_flags & MNT_SHARED)
#define IS_MNT_SLAVE(m) ((m)->mnt_master)
#define IS_MNT_NEW(m) (!(m)->mnt_ns)
#define CLEAR_MNT_SHARED(m) ((m)->mnt.mnt_flags &= ~MNT_SHARED)
#define IS_MNT_UNBINDABLE(m) ((m)->mnt.mnt_flags & MNT_UNBINDABLE)
#define IS_MNT_MARKED(m) ((m)->mnt.mnt_flags & MNT_MARKED)
#define SET_MNT_MARK(m) ((m)->mnt.mnt_flags |= MNT_MARKED)
#define CLEAR_MNT_MARK(m) ((m)->mnt.mnt_flags &= ~MNT_MARKED)
#define IS_MNT_LOCKED(m) ((m)->mnt.mnt_flags & MNT_LOCKED)

/* Copy flags of clone_mnt and copy_tree. */
#define CL_EXPIRE 0x01
#define CL_SLAVE 0x02
#define CL_COPY_UNBINDABLE 0x04
#define CL_MAKE_SHARED 0x08
#define CL_PRIVATE 0x10
#define CL_SHARED_TO_SLAVE 0x20
#define CL_UNPRIVILEGED 0x40
#define CL_COPY_MNT_NS_FILE 0x80
#define CL_COPY_ALL (CL_COPY_UNBINDABLE | CL_COPY_MNT_NS_FILE)

/* The propagation types, as mount(2) gives them. */
#define MS_SHARED_TYPE 0x100000
#define MS_SLAVE_TYPE 0x80000
#define MS_PRIVATE_TYPE 0x40000
#define MS_UNBINDABLE_TYPE 0x20000

static inline void set_mnt_shared(struct mount *mnt)
{
	mnt->mnt.mnt_flags &= ~MNT_UNBINDABLE;
	mnt->mnt.mnt_flags |= MNT_SHARED;
}

void change_mnt_propagation(struct mount *mnt, int type);
int propagate_mnt(struct mount *dest_mnt, struct mountpoint *dest_mp, struct mount *source_mnt,
		  struct hlist_head *tree_list);
int propagate_umount(struct list_head *list);
int propagate_mount_busy(struct mount *mnt, int refcnt);
void propagate_mount_unlock(struct mount *mnt);
int get_dominating_id(struct mount *mnt, const struct path *root);

/* Walks and single steps, exposed for the tests of the propagation trees. */
struct mount *propagation_next(struct mount *m, struct mount *origin);
struct mount *next_group(struct mount *m, struct mount *origin);

#endif
